/*
 * Converts one 24-byte report block to and from the wire; the sender and receiver reports call it
 * for each block.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/report_block.h"

#include <algorithm>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

std::optional<ReportBlock> ReportBlock::Parse(std::span<const uint8_t> d) {
  if (d.size() < kLength) return std::nullopt;
  ReportBlock b;
  b.source_ssrc = Read32(&d[0]);
  b.fraction_lost = d[4];
  uint32_t lost = Read24(&d[5]);
  // Extends the sign of the 24-bit count, so 0xFFFFFF becomes -1. Loss can be negative when
  // duplicates arrive.
  b.cumulative_lost = (lost & 0x800000) ? static_cast<int32_t>(lost | 0xFF000000u)
                                        : static_cast<int32_t>(lost);
  b.extended_high_seq_num = Read32(&d[8]);
  b.jitter = Read32(&d[12]);
  b.last_sr = Read32(&d[16]);
  b.delay_since_last_sr = Read32(&d[20]);
  return b;
}

void ReportBlock::Write(std::vector<uint8_t>* out) const {
  Put32(out, source_ssrc);
  Put8(out, fraction_lost);
  // Clamping keeps an out-of-range count at the nearest limit; masking alone could flip its sign.
  const int32_t lost = std::clamp(cumulative_lost, -0x800000, 0x7FFFFF);
  Put24(out, static_cast<uint32_t>(lost) & 0xFFFFFF);
  Put32(out, extended_high_seq_num);
  Put32(out, jitter);
  Put32(out, last_sr);
  Put32(out, delay_since_last_sr);
}

}  // namespace webrtc::rtcp
