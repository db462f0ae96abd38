#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format_video_header.h"

namespace webrtc {

// Turns one received RTP payload into frame bytes and a video header. Parsers never read past
// their input; a malformed payload gives no value and the receiver drops the packet. Lives on
// the receiver's thread.
class VideoRtpDepacketizer {
 public:
  struct ParsedRtpPayload {
    RTPVideoHeader video_header;
    std::vector<uint8_t> video_payload;
  };

  virtual ~VideoRtpDepacketizer() = default;

  virtual std::optional<ParsedRtpPayload> Parse(std::span<const uint8_t> rtp_payload) = 0;

  // The frame of the given `video_payload`s, in packet order: by default their concatenation.
  virtual std::vector<uint8_t> AssembleFrame(
      std::span<const std::span<const uint8_t>> rtp_payloads);
};

}  // namespace webrtc
