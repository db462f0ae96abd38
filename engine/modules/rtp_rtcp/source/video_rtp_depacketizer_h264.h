#pragma once

#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// Receives RFC 6184 single NAL unit, STAP-A and FU-A packets. Single NAL units and STAP-As
// are passed on unchanged; an FU-A start gets its NAL header back. The H.264 header records the
// parameter-set ids each packet carries.
class VideoRtpDepacketizerH264 : public VideoRtpDepacketizer {
 public:
  std::optional<ParsedRtpPayload> Parse(std::span<const uint8_t> rtp_payload) override;
};

}  // namespace webrtc
