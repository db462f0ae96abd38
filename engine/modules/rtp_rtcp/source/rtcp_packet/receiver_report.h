#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/report_block.h"

namespace webrtc::rtcp {

// RR (RFC 3550 section 6.4.2), PT 201: | sender SSRC | report blocks (RC of them) ... |
struct ReceiverReport {
  static constexpr uint8_t kPacketType = 201;

  uint32_t sender_ssrc = 0;
  std::vector<ReportBlock> report_blocks;  // at most 31

  static std::optional<ReceiverReport> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
