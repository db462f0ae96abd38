#pragma once

#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// Receives the JPEG payload of rtp_format_jpeg.h: every frame is a key frame, and the bytes
// after the main header are a piece of the JPEG file.
class VideoRtpDepacketizerJpeg : public VideoRtpDepacketizer {
 public:
  std::optional<ParsedRtpPayload> Parse(std::span<const uint8_t> rtp_payload) override;
};

}  // namespace webrtc
