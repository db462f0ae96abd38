#pragma once

#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// Receives RFC 4629 packets: restores the start code's zero bytes on a picture start, drops
// the VRC byte and any extra picture header, and reads frame type and size from the picture
// header of a picture's first packet.
class VideoRtpDepacketizerH263 : public VideoRtpDepacketizer {
 public:
  std::optional<ParsedRtpPayload> Parse(std::span<const uint8_t> rtp_payload) override;
};

}  // namespace webrtc
