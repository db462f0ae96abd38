/*
 * Splits an octet-aligned AMR-WB payload into its frames without copying speech bytes. The table
 * of contents is read to its end first, then the frame sizes it implies are laid over the
 * remaining bytes, which must be used up exactly.
 */
#include "engine/modules/audio_coding/codecs/amr/amr_wb_payload.h"

namespace webrtc {

int AmrWbPayload::FrameBytes(uint8_t frame_type) {
  // Bits per mode 6.60 ... 23.85 kbit/s and SID, rounded up to whole octets.
  static constexpr int kBytes[10] = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5};
  if (frame_type <= 9) return kBytes[frame_type];
  if (frame_type == 14 || frame_type == 15) return 0;
  return -1;
}

// The frames' data spans point into payload, which must outlive the result.
std::optional<AmrWbPayload> AmrWbPayload::Parse(std::span<const uint8_t> payload) {
  if (payload.size() < 2) return std::nullopt;
  AmrWbPayload out;
  out.cmr = payload[0] >> 4;
  size_t at = 1;
  bool more = true;
  std::vector<Frame> toc;
  while (more) {
    if (at >= payload.size()) return std::nullopt;
    uint8_t b = payload[at++];
    // Example: 0x14 is the last entry, type 2, quality good, so 32 speech bytes belong to it.
    more = b & 0x80;
    Frame f;
    f.frame_type = (b >> 3) & 0x0F;
    f.quality = b & 0x04;
    if (FrameBytes(f.frame_type) < 0) return std::nullopt;
    toc.push_back(f);
  }
  for (Frame& f : toc) {
    size_t n = static_cast<size_t>(FrameBytes(f.frame_type));
    if (payload.size() - at < n) return std::nullopt;
    f.data = payload.subspan(at, n);
    at += n;
  }
  if (at != payload.size()) return std::nullopt;
  out.frames = std::move(toc);
  return out;
}

}  // namespace webrtc
