#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// Generic NACK (RFC 4585 section 6.2.1), RTPFB (PT 205) FMT 1:
// | sender SSRC | media SSRC | then pairs of | PID(16) | BLP(16) | |
struct Nack {
  static constexpr uint8_t kPacketType = 205;
  static constexpr uint8_t kFeedbackMessageType = 1;

  uint32_t sender_ssrc = 0;
  uint32_t media_ssrc = 0;
  std::vector<uint16_t> packet_ids;  // the lost sequence numbers, as requested

  static std::optional<Nack> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
