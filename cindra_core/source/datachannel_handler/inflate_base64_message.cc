/*
 * Turns a Base64 text into the zlib-inflated bytes it carries. The whole input is decoded first,
 * then inflated into a buffer that doubles as needed up to kMaxInflatedMessageBytes, and the
 * result is checked as UTF-8. The caller's string is cleared at the start and filled at the very
 * end, so a failure on the way never leaves partial text in it.
 */
#include "cindra_core/source/datachannel_handler/inflate_base64_message.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Packs four 6-bit values into 24 bits and emits up to three bytes: "TWE=" makes 0x4D6100 and
// yields 4D 61, "TQ==" yields 4D alone. On false, `out` may still hold the groups decoded so far.
bool DecodeBase64(const std::string& in, std::vector<uint8_t>* out) {
  if (in.size() % 4 != 0) return false;
  out->reserve(in.size() / 4 * 3);
  for (size_t i = 0; i < in.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = in[i + j];
      if (c == '=' && i + 4 == in.size() && j >= 2) {
        v[j] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return false;  // data after padding
      v[j] = Base64Value(c);
      if (v[j] < 0) return false;
    }
    uint32_t n = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                 (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
    out->push_back(static_cast<uint8_t>(n >> 16));
    if (pad < 2) out->push_back(static_cast<uint8_t>(n >> 8));
    if (pad < 1) out->push_back(static_cast<uint8_t>(n));
  }
  return true;
}

// Well-formed UTF-8 (RFC 3629 section 4), no overlongs or surrogates.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Zero marks a byte that cannot start a character, such as a continuation byte (0x80 to 0xBF).
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by sequence length: C0 80 decodes to 0, below the 0x80 a two-byte form must reach,
    // and is refused.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

int inflate_base64_message(const std::string& input, std::string& output) {
  output.clear();
  if (input.empty()) return -1;
  std::vector<uint8_t> data;
  if (!DecodeBase64(input, &data) || data.empty()) return -1;

  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return -1;
  std::string buffer(std::min(data.size() * 2, kMaxInflatedMessageBytes), '\0');
  zs.next_in = data.data();
  zs.avail_in = static_cast<uInt>(data.size());
  size_t produced = 0;
  int ret = Z_OK;
  while (true) {
    // Growing happens before the call, so inflate() always gets at least one free byte.
    if (produced == buffer.size()) {
      if (buffer.size() >= kMaxInflatedMessageBytes) {
        inflateEnd(&zs);
        return -1;
      }
      buffer.resize(std::min(buffer.size() * 2, kMaxInflatedMessageBytes));
    }
    zs.next_out = reinterpret_cast<Bytef*>(&buffer[produced]);
    zs.avail_out = static_cast<uInt>(buffer.size() - produced);
    const uInt in_before = zs.avail_in;
    ret = inflate(&zs, Z_NO_FLUSH);
    size_t now = buffer.size() - produced - zs.avail_out;
    produced += now;
    if (ret == Z_STREAM_END) break;
    // Output written or input consumed counts as progress; without this test a stalled stream
    // would loop forever.
    if (ret == Z_OK && (now > 0 || zs.avail_in != in_before)) continue;
    // No progress with a full buffer means more room is needed, which the top of the loop provides
    // or refuses.
    if ((ret == Z_OK || ret == Z_BUF_ERROR) && produced == buffer.size()) continue;
    // Input ended before the stream did, or the stream is damaged.
    inflateEnd(&zs);
    return -1;
  }
  inflateEnd(&zs);
  buffer.resize(produced);
  if (IsUtf8(buffer)) output = std::move(buffer);
  return 0;
}
