#pragma once

#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// Receives RFC 7798 single NAL unit packets, APs and FUs (no DONL/DOND). Single NAL units and
// APs are passed on unchanged; an FU start gets its NAL header back. The H.265 header records
// the parameter-set ids each packet carries, for the parameter-set tracker.
class VideoRtpDepacketizerH265 : public VideoRtpDepacketizer {
 public:
  std::optional<ParsedRtpPayload> Parse(std::span<const uint8_t> rtp_payload) override;
};

}  // namespace webrtc
