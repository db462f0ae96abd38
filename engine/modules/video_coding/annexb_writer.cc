/*
 * Appends NAL units, whole or in pieces, to a growing Annex B buffer. Output is never rolled back,
 * so after a false return the buffer may still hold units written earlier and the caller has to
 * discard it.
 */
#include "engine/modules/video_coding/annexb_writer.h"

namespace webrtc::video_coding {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

}  // namespace

void AppendAnnexBNal(std::vector<uint8_t>* out, std::span<const uint8_t> nal) {
  out->insert(out->end(), kStartCode, kStartCode + 4);
  out->insert(out->end(), nal.begin(), nal.end());
}

bool AppendAggregatedNals(std::vector<uint8_t>* out, std::span<const uint8_t> payload, size_t header_size) {
  size_t pos = header_size;
  while (pos < payload.size()) {
    if (payload.size() - pos < 2) return false;
    const size_t len = (size_t{payload[pos]} << 8) | payload[pos + 1];
    pos += 2;
    // The check above keeps pos within the payload, so the subtraction cannot wrap: with 10 bytes
    // left, a length of 11 fails.
    if (len == 0 || len > payload.size() - pos) return false;
    AppendAnnexBNal(out, payload.subspan(pos, len));
    pos += len;
  }
  return true;
}

bool AppendFragment(std::vector<uint8_t>* out, std::span<const uint8_t> payload, bool first) {
  if (first) {
    out->insert(out->end(), kStartCode, kStartCode + 4);
  } else if (out->empty()) {
    return false;
  }
  out->insert(out->end(), payload.begin(), payload.end());
  return true;
}

}  // namespace webrtc::video_coding
