#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// BYE (RFC 3550 section 6.6), PT 203: | SSRC/CSRC x SC | length(8) reason ... (optional) |
struct Bye {
  static constexpr uint8_t kPacketType = 203;

  uint32_t sender_ssrc = 0;
  std::vector<uint32_t> csrcs;  // at most 30
  std::string reason;           // at most 255 bytes

  static std::optional<Bye> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
