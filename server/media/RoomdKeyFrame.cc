#include "server/media/RoomdKeyFrame.h"

#include <strings.h>

#include <optional>

namespace roomd {
namespace {

// The payload of an RTP packet (RFC 3550 5.1, 5.3.1): after the CSRCs and the header extension,
// before the padding.
std::optional<std::span<const uint8_t>> Payload(std::span<const uint8_t> p) {
  if (p.size() < 12 || (p[0] >> 6) != 2) return std::nullopt;
  size_t offset = 12 + 4 * static_cast<size_t>(p[0] & 0x0f);
  if (p[0] & 0x10) {
    if (p.size() < offset + 4) return std::nullopt;
    offset += 4 + 4 * ((size_t{p[offset + 2]} << 8) | p[offset + 3]);
  }
  if (offset >= p.size()) return std::nullopt;
  size_t end = p.size();
  if (p[0] & 0x20) {
    const size_t padding = p.back();
    if (padding == 0 || padding > end - offset) return std::nullopt;
    end -= padding;
  }
  if (offset >= end) return std::nullopt;
  return p.subspan(offset, end - offset);
}

bool H264KeyNal(uint8_t type) { return type == 5 || type == 7; }

bool H264Key(std::span<const uint8_t> payload) {
  const uint8_t type = payload[0] & 0x1f;
  if (type == 24) {  // STAP-A: 16-bit sizes, each followed by its NAL unit
    size_t i = 1;
    while (i + 2 < payload.size()) {
      const size_t size = (size_t{payload[i]} << 8) | payload[i + 1];
      i += 2;
      if (size == 0 || i + size > payload.size()) return false;
      if (H264KeyNal(payload[i] & 0x1f)) return true;
      i += size;
    }
    return false;
  }
  if (type == 28) return payload.size() >= 2 && H264KeyNal(payload[1] & 0x1f);  // FU-A
  return H264KeyNal(type);
}

bool Vp8Key(std::span<const uint8_t> payload) {
  // Payload descriptor: X R N S R PID, then the optional extension bytes.
  const uint8_t first = payload[0];
  const bool start = (first & 0x10) != 0 && (first & 0x07) == 0;
  if (!start) return false;
  size_t i = 1;
  if (first & 0x80) {
    if (i >= payload.size()) return false;
    const uint8_t ext = payload[i++];
    if (ext & 0x80) {  // picture id, 7 or 15 bits
      if (i >= payload.size()) return false;
      i += (payload[i] & 0x80) ? 2 : 1;
    }
    if (ext & 0x40) ++i;           // TL0PICIDX
    if (ext & 0x30) ++i;           // TID/KEYIDX
  }
  return i < payload.size() && (payload[i] & 0x01) == 0;  // P bit: 0 for a key frame
}

}  // namespace

bool RtpCarriesKeyFrame(const std::string& codecName, std::span<const uint8_t> rtp) {
  auto payload = Payload(rtp);
  if (!payload) return false;
  if (strcasecmp(codecName.c_str(), "H264") == 0) return H264Key(*payload);
  if (strcasecmp(codecName.c_str(), "VP8") == 0) return Vp8Key(*payload);
  return false;
}

}  // namespace roomd
