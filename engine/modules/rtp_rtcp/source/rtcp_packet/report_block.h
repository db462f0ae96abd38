#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace webrtc::rtcp {

// One reception report (RFC 3550 section 6.4.1), 24 bytes:
// | SSRC of source | fraction lost(8) cumulative lost(24, signed) | extended highest seq |
// | interarrival jitter | last SR (LSR) | delay since last SR (DLSR, 1/65536 s) |
struct ReportBlock {
  static constexpr size_t kLength = 24;

  uint32_t source_ssrc = 0;
  uint8_t fraction_lost = 0;
  int32_t cumulative_lost = 0;  // 24-bit signed on the wire
  uint32_t extended_high_seq_num = 0;
  uint32_t jitter = 0;
  uint32_t last_sr = 0;
  uint32_t delay_since_last_sr = 0;

  static std::optional<ReportBlock> Parse(std::span<const uint8_t> data);
  void Write(std::vector<uint8_t>* out) const;
  bool operator==(const ReportBlock&) const = default;
};

}  // namespace webrtc::rtcp
