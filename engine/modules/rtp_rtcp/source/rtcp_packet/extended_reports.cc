/*
 * Walks the block list of an extended report and keeps receiver reference times and DLRR entries.
 * Each block carries its own length, which lets Parse step over kinds it does not read. Build
 * writes at most one reference time block, then one DLRR block.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/extended_reports.h"

namespace webrtc::rtcp {
namespace {
constexpr size_t kBlockHeaderSize = 4;
constexpr size_t kDlrrSubBlockSize = 12;
}  // namespace

std::optional<ExtendedReports> ExtendedReports::Parse(const CommonHeader& h) {
  auto p = h.payload();
  if (h.type() != kPacketType || p.size() < 4) return std::nullopt;
  ExtendedReports xr;
  xr.sender_ssrc = Read32(&p[0]);
  size_t pos = 4;
  // One to three trailing bytes cannot hold a block header and are ignored.
  while (pos + kBlockHeaderSize <= p.size()) {
    const uint8_t type = p[pos];
    const size_t length = size_t{Read16(&p[pos + 2])} * 4;
    const size_t body = pos + kBlockHeaderSize;
    // Checked before the contents are read; body cannot exceed p.size() here, so the subtraction
    // does not wrap.
    if (length > p.size() - body) return std::nullopt;
    // A known type with an unexpected length is skipped, not an error. If this block repeats, the
    // last one wins.
    if (type == kRrtrBlockType && length == 8) {
      xr.rrtr_ntp = (uint64_t{Read32(&p[body])} << 32) | Read32(&p[body + 4]);
    } else if (type == kDlrrBlockType && length % kDlrrSubBlockSize == 0) {
      for (size_t s = body; s < body + length; s += kDlrrSubBlockSize) {
        xr.dlrr.push_back({Read32(&p[s]), Read32(&p[s + 4]), Read32(&p[s + 8])});
      }
    }
    pos = body + length;
  }
  return xr;
}

void ExtendedReports::Build(std::vector<uint8_t>* out) const {
  const size_t start = BeginPacket(out, 0, kPacketType);
  Put32(out, sender_ssrc);
  if (rrtr_ntp) {
    Put8(out, kRrtrBlockType);
    Put8(out, 0);
    Put16(out, 2);
    Put32(out, static_cast<uint32_t>(*rrtr_ntp >> 32));
    Put32(out, static_cast<uint32_t>(*rrtr_ntp));
  }
  if (!dlrr.empty()) {
    Put8(out, kDlrrBlockType);
    Put8(out, 0);
    // Three words per entry, so two entries give 6, which Parse reads as 24 bytes.
    Put16(out, static_cast<uint16_t>(3 * dlrr.size()));
    for (const auto& d : dlrr) {
      Put32(out, d.ssrc);
      Put32(out, d.last_rr);
      Put32(out, d.delay_since_last_rr);
    }
  }
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
