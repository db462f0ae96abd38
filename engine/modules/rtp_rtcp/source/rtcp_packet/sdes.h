#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// SDES (RFC 3550 section 6.5), PT 202: SC chunks of | SSRC | items (type, length, text) ... |
// ending with a zero byte and padded to 32 bits. Only CNAME (type 1) is kept.
struct Sdes {
  static constexpr uint8_t kPacketType = 202;
  static constexpr uint8_t kCname = 1;

  struct Chunk {
    uint32_t ssrc = 0;
    std::string cname;
  };
  std::vector<Chunk> chunks;  // at most 31

  static std::optional<Sdes> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;
};

}  // namespace webrtc::rtcp
