#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// Picture loss indication (RFC 4585 section 6.3.1), PSFB (PT 206) FMT 1:
// | sender SSRC | media SSRC |, no FCI.
struct Pli {
  static constexpr uint8_t kPacketType = 206;
  static constexpr uint8_t kFeedbackMessageType = 1;

  uint32_t sender_ssrc = 0;
  uint32_t media_ssrc = 0;

  static std::optional<Pli> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
