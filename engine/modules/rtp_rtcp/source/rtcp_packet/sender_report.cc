/*
 * Converts sender reports to and from the wire: 24 fixed bytes of sender data, then the same
 * report blocks a receiver report carries. Parse and Build must keep the same field order.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sender_report.h"

namespace webrtc::rtcp {

std::optional<SenderReport> SenderReport::Parse(const CommonHeader& h) {
  auto p = h.payload();
  // One block needs 24 + 24 = 48 bytes. Having checked this, the loop below can dereference each
  // ReportBlock::Parse result.
  if (h.type() != kPacketType || p.size() < 24 + size_t{h.count()} * ReportBlock::kLength) {
    return std::nullopt;
  }
  SenderReport sr;
  sr.sender_ssrc = Read32(&p[0]);
  // The two words join into one 64-bit value, seconds first; Build splits it the same way.
  sr.ntp = (uint64_t{Read32(&p[4])} << 32) | Read32(&p[8]);
  sr.rtp_timestamp = Read32(&p[12]);
  sr.sender_packet_count = Read32(&p[16]);
  sr.sender_octet_count = Read32(&p[20]);
  for (size_t i = 0; i < h.count(); ++i) {
    sr.report_blocks.push_back(*ReportBlock::Parse(p.subspan(24 + i * ReportBlock::kLength)));
  }
  return sr;
}

void SenderReport::Build(std::vector<uint8_t>* out) const {
  // Caps at what the 5-bit count can express, so the count matches the blocks written.
  const size_t n = std::min<size_t>(report_blocks.size(), 31);
  const size_t start = BeginPacket(out, static_cast<uint8_t>(n), kPacketType);
  Put32(out, sender_ssrc);
  Put32(out, static_cast<uint32_t>(ntp >> 32));
  Put32(out, static_cast<uint32_t>(ntp));
  Put32(out, rtp_timestamp);
  Put32(out, sender_packet_count);
  Put32(out, sender_octet_count);
  for (size_t i = 0; i < n; ++i) report_blocks[i].Write(out);
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
