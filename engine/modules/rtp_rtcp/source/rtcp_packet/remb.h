#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// Receiver estimated maximum bitrate (draft-alvestrand-rmcat-remb), PSFB (PT 206) FMT 15:
// | sender SSRC | media SSRC = 0 | 'R' 'E' 'M' 'B' | num SSRC(8) exp(6) mantissa(18) | SSRCs |
struct Remb {
  static constexpr uint8_t kPacketType = 206;
  static constexpr uint8_t kFeedbackMessageType = 15;

  uint32_t sender_ssrc = 0;
  uint64_t bitrate_bps = 0;
  std::vector<uint32_t> ssrcs;  // at most 255

  static std::optional<Remb> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
