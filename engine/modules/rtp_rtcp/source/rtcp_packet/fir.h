#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// Full intra request (RFC 5104 section 4.3.1), PSFB (PT 206) FMT 4:
// | sender SSRC | media SSRC (0) | then entries of | SSRC | seq nr(8) reserved(24) | |
struct Fir {
  static constexpr uint8_t kPacketType = 206;
  static constexpr uint8_t kFeedbackMessageType = 4;

  struct Request {
    uint32_t ssrc = 0;
    uint8_t seq_nr = 0;
  };
  uint32_t sender_ssrc = 0;
  std::vector<Request> requests;

  static std::optional<Fir> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
