#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// Extended reports (RFC 3611), PT 207, with the two blocks that give a receiver its round-trip
// time (section 4.4 and 4.5); other blocks are skipped.
//  0                   1                   2                   3
// |V=2|P|reserved |   PT=XR=207   |             length            |
// |                              SSRC                             |
// |      BT       | type-specific |         block length          |  block length: 32-bit
// :                        block contents                         :  words after this one
// Receiver reference time (BT 4): | NTP timestamp, 64 bits |
// DLRR (BT 5): one or more | SSRC | last RR (middle 32 bits of its NTP) | delay since it (1/65536 s) |
struct ExtendedReports {
  static constexpr uint8_t kPacketType = 207;
  static constexpr uint8_t kRrtrBlockType = 4;
  static constexpr uint8_t kDlrrBlockType = 5;

  struct Dlrr {
    uint32_t ssrc = 0;
    uint32_t last_rr = 0;
    uint32_t delay_since_last_rr = 0;
  };

  uint32_t sender_ssrc = 0;
  std::optional<uint64_t> rrtr_ntp;
  std::vector<Dlrr> dlrr;

  static std::optional<ExtendedReports> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
