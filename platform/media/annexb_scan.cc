/*
 * Splits Annex B bytes into units and writes a unit with a length in place of its start code. The
 * spans point into the caller's buffer and are valid only as long as it is.
 */
#include "platform/media/annexb_scan.h"

namespace platform::media {

std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> b) {
  std::vector<std::span<const uint8_t>> out;
  const size_t n = b.size();
  size_t i = 0;
  // SIZE_MAX means no start code yet; bytes before the first one are dropped.
  size_t start = SIZE_MAX;
  while (i + 2 < n) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
      if (start != SIZE_MAX) {
        // In 00 00 01 65 88 00 00 00 01 41 the second code matches at 6; the end moves back to 5,
        // giving 65 88.
        size_t end = i;
        while (end > start && b[end - 1] == 0) --end;  // trailing zeros belong to the next code
        out.push_back(b.subspan(start, end - start));
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The last unit runs to the end, zeros included; a start code with nothing after it adds none.
  if (start != SIZE_MAX && start < n) out.push_back(b.subspan(start));
  return out;
}

void AppendLengthPrefixed(std::span<const uint8_t> nal, std::vector<uint8_t>* out) {
  // A unit of 300 bytes gets the prefix 00 00 01 2C.
  const uint32_t len = static_cast<uint32_t>(nal.size());
  out->push_back(static_cast<uint8_t>(len >> 24));
  out->push_back(static_cast<uint8_t>(len >> 16));
  out->push_back(static_cast<uint8_t>(len >> 8));
  out->push_back(static_cast<uint8_t>(len));
  out->insert(out->end(), nal.begin(), nal.end());
}

}  // namespace platform::media
