#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/report_block.h"

namespace webrtc::rtcp {

// SR (RFC 3550 section 6.4.1), PT 200:
// | sender SSRC | NTP timestamp (64) | RTP timestamp | sender's packet count | octet count |
// | report blocks (RC of them) ... |
struct SenderReport {
  static constexpr uint8_t kPacketType = 200;

  uint32_t sender_ssrc = 0;
  uint64_t ntp = 0;  // seconds in the high 32 bits, fraction in the low
  uint32_t rtp_timestamp = 0;
  uint32_t sender_packet_count = 0;
  uint32_t sender_octet_count = 0;
  std::vector<ReportBlock> report_blocks;  // at most 31

  static std::optional<SenderReport> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
