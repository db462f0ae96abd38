/*
 * Converts receiver reports to and from the wire, leaving the layout of each block to ReportBlock.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"

namespace webrtc::rtcp {

std::optional<ReceiverReport> ReceiverReport::Parse(const CommonHeader& h) {
  auto p = h.payload();
  // Two blocks need 4 + 2 * 24 = 52 bytes. This check is what allows ReportBlock::Parse to be
  // dereferenced unchecked below.
  if (h.type() != kPacketType || p.size() < 4 + size_t{h.count()} * ReportBlock::kLength) {
    return std::nullopt;
  }
  ReceiverReport rr;
  rr.sender_ssrc = Read32(&p[0]);
  for (size_t i = 0; i < h.count(); ++i) {
    rr.report_blocks.push_back(*ReportBlock::Parse(p.subspan(4 + i * ReportBlock::kLength)));
  }
  return rr;
}

void ReceiverReport::Build(std::vector<uint8_t>* out) const {
  // The count field holds 5 bits; blocks past 31 are not written.
  const size_t n = std::min<size_t>(report_blocks.size(), 31);
  const size_t start = BeginPacket(out, static_cast<uint8_t>(n), kPacketType);
  Put32(out, sender_ssrc);
  for (size_t i = 0; i < n; ++i) report_blocks[i].Write(out);
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
