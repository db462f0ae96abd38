#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

std::vector<uint8_t> VideoRtpDepacketizer::AssembleFrame(
    std::span<const std::span<const uint8_t>> rtp_payloads) {
  size_t frame_size = 0;
  for (std::span<const uint8_t> payload : rtp_payloads) frame_size += payload.size();
  std::vector<uint8_t> frame;
  frame.reserve(frame_size);
  for (std::span<const uint8_t> payload : rtp_payloads) {
    frame.insert(frame.end(), payload.begin(), payload.end());
  }
  return frame;
}

}  // namespace webrtc
