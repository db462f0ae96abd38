#pragma once

#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// Receives the generic format of rtp_format_video_generic.h (with its header).
class VideoRtpDepacketizerGeneric : public VideoRtpDepacketizer {
 public:
  std::optional<ParsedRtpPayload> Parse(std::span<const uint8_t> rtp_payload) override;
};

}  // namespace webrtc
