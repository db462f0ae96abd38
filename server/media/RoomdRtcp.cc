/*
 * Parses incoming RTCP compounds into small structs and builds the packets roomd sends, as pure
 * functions with no shared state. The readers go through Walk, which cuts a compound into
 * bounds-checked packets, and each reader then tests the length its own packet type needs.
 * Feedback's blocks feed NackedSequences and Retarget, and the results of SenderReports and
 * ReferenceTimes are the input of SenderReport and Dlrr. Every built compound starts with a sender
 * or receiver report, as RFC 3550 asks.
 */
#include "server/media/RoomdRtcp.h"

#include <algorithm>
#include <cstring>

namespace roomd {

namespace {

constexpr uint8_t kSr = 200, kRr = 201, kRtpfb = 205, kPsfb = 206, kXr = 207;
constexpr uint8_t kRrtrBlock = 4, kDlrrBlock = 5;

// The casts come before the shifts because a byte promotes to int, where a set top bit shifted by
// 24 would overflow. The caller guarantees four readable bytes.
uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Write32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Calls f with the low five header bits (a count or a format, depending on the type), the packet
// type, the packet's start and its length in bytes. It stops at the first malformed packet, since
// the next one can't be located, but packets already handed to f stand. f may count on four bytes
// only.
template <class F>
void Walk(const std::vector<uint8_t>& c, F&& f) {
  size_t off = 0;
  while (off + 4 <= c.size()) {
    if ((c[off] >> 6) != 2) return;
    // The length field counts 32-bit words minus one, so 6 means 6 * 4 + 4 = 28 bytes. The result
    // is at least 4, which keeps the loop advancing.
    size_t len = (size_t{c[off + 2]} << 8 | c[off + 3]) * 4 + 4;
    if (off + len > c.size()) return;
    f(c[off] & 0x1f, c[off + 1], &c[off], len);
    off += len;
  }
}

std::vector<uint8_t> EmptyReceiverReport() {
  std::vector<uint8_t> out = {0x80, kRr, 0, 1};
  Put32(out, kRoomdRtcpSsrc);
  return out;
}

}  // namespace

std::vector<uint8_t> RoomdRtcp::ReceiverReport(const std::vector<ReportBlock>& blocks) {
  // The count field has five bits, so blocks after the 31st are left out. The length is then at
  // most 1 + 6 * 31 = 187 and fits the low byte alone.
  size_t n = std::min<size_t>(blocks.size(), 31);
  std::vector<uint8_t> out = {static_cast<uint8_t>(0x80 | n), kRr, 0, static_cast<uint8_t>(1 + 6 * n)};
  Put32(out, kRoomdRtcpSsrc);
  for (size_t i = 0; i < n; ++i) {
    const ReportBlock& b = blocks[i];
    Put32(out, b.ssrc);
    // The wire field is a signed 24-bit number: clamping keeps an extreme from wrapping to the
    // other sign, and masking turns -1 into 0xffffff.
    int32_t lost = std::clamp<int32_t>(b.cumulativeLost, -0x800000, 0x7fffff);
    Put32(out, (uint32_t{b.fractionLost} << 24) | (static_cast<uint32_t>(lost) & 0xffffff));
    Put32(out, b.extendedHighestSeq);
    Put32(out, b.jitter);
    Put32(out, b.lastSr);
    Put32(out, b.delaySinceLastSr);
  }
  return out;
}

std::vector<RoomdRtcp::SenderInfo> RoomdRtcp::SenderReports(const std::vector<uint8_t>& compound) {
  std::vector<SenderInfo> out;
  Walk(compound, [&](uint8_t, uint8_t pt, const uint8_t* p, size_t len) {
    // 28 bytes are the header, the SSRC and the 20 bytes of sender info; report blocks behind them
    // are ignored.
    if (pt != kSr || len < 28) return;
    SenderInfo info;
    info.ssrc = Read32(p + 4);
    // Kept in network byte order, so SenderReport can write the bytes back without converting
    // them.
    std::memcpy(info.info, p + 8, sizeof(info.info));
    out.push_back(info);
  });
  return out;
}

std::vector<uint8_t> RoomdRtcp::SenderReport(uint32_t ssrc, const SenderInfo& info) {
  std::vector<uint8_t> out = {0x80, kSr, 0, 6};
  Put32(out, ssrc);
  out.insert(out.end(), info.info, info.info + sizeof(info.info));
  return out;
}

std::vector<RoomdRtcp::FeedbackBlock> RoomdRtcp::Feedback(const std::vector<uint8_t>& compound) {
  std::vector<FeedbackBlock> out;
  Walk(compound, [&](uint8_t fmt, uint8_t pt, const uint8_t* p, size_t len) {
    // The minimum is 12 bytes of header and SSRCs plus one entry: 4 bytes for a NACK, none for a
    // PLI, 8 for a FIR.
    bool nack = pt == kRtpfb && fmt == 1 && len >= 16;
    bool pli = pt == kPsfb && fmt == 1 && len >= 12;
    bool fir = pt == kPsfb && fmt == 4 && len >= 20;
    if (!nack && !pli && !fir) return;
    FeedbackBlock f;
    f.block.assign(p, p + len);
    // A FIR names its target in its entry, at byte 12, and not in the common media SSRC field.
    f.mediaSsrc = Read32(p + (fir ? 12 : 8));
    out.push_back(std::move(f));
  });
  return out;
}

// Needs a block as Feedback returns it, because the writes below rely on its minimum lengths. Only
// the SSRCs change; the NACK list or FIR sequence number passes through as it came.
std::vector<uint8_t> RoomdRtcp::Retarget(const FeedbackBlock& feedback, uint32_t mediaSsrc) {
  std::vector<uint8_t> out = EmptyReceiverReport();
  size_t at = out.size();
  out.insert(out.end(), feedback.block.begin(), feedback.block.end());
  // Taken after the insert, which may reallocate the vector.
  uint8_t* p = &out[at];
  bool fir = p[1] == kPsfb && (p[0] & 0x1f) == 4;
  Write32(p + 4, kRoomdRtcpSsrc);
  if (fir) {
    Write32(p + 8, 0);
    Write32(p + 12, mediaSsrc);
  } else {
    Write32(p + 8, mediaSsrc);
  }
  return out;
}

std::vector<uint8_t> RoomdRtcp::Pli(uint32_t mediaSsrc) {
  std::vector<uint8_t> out = EmptyReceiverReport();
  out.insert(out.end(), {0x81, kPsfb, 0, 2});
  Put32(out, kRoomdRtcpSsrc);
  Put32(out, mediaSsrc);
  return out;
}

std::vector<uint16_t> RoomdRtcp::NackedSequences(const FeedbackBlock& feedback) {
  std::vector<uint16_t> out;
  const auto& b = feedback.block;
  if (b.size() < 16 || b[1] != kRtpfb || (b[0] & 0x1f) != 1) return out;
  for (size_t off = 12; off + 4 <= b.size(); off += 4) {
    uint16_t pid = static_cast<uint16_t>(b[off] << 8 | b[off + 1]);
    uint16_t blp = static_cast<uint16_t>(b[off + 2] << 8 | b[off + 3]);
    out.push_back(pid);
    // Bit i of the mask stands for pid + i + 1, modulo 65536: pid 100 with mask 0x0005 gives 100,
    // 101 and 103.
    for (int bit = 0; bit < 16; ++bit) {
      if (blp & (1 << bit)) out.push_back(static_cast<uint16_t>(pid + bit + 1));
    }
  }
  return out;
}

std::vector<uint8_t> RoomdRtcp::Nack(uint32_t mediaSsrc, const std::vector<uint16_t>& sequences) {
  std::vector<uint8_t> fci;
  std::vector<bool> done(sequences.size(), false);
  // Each number not yet covered opens an entry and absorbs later ones up to 16 ahead of it: 10,
  // 12, 30 become (10, mask 0x0002) and (30, mask 0). Ascending input packs best, as a smaller
  // number further on needs its own entry.
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (done[i]) continue;
    uint16_t pid = sequences[i];
    uint16_t blp = 0;
    for (size_t j = i + 1; j < sequences.size(); ++j) {
      // The 16-bit difference survives wraparound: from 65535 to 1 it is 2.
      uint16_t d = static_cast<uint16_t>(sequences[j] - pid);
      if (!done[j] && d >= 1 && d <= 16) {
        blp |= static_cast<uint16_t>(1 << (d - 1));
        done[j] = true;
      }
    }
    fci.insert(fci.end(), {static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid),
                           static_cast<uint8_t>(blp >> 8), static_cast<uint8_t>(blp)});
  }
  std::vector<uint8_t> out = EmptyReceiverReport();
  size_t words = 2 + fci.size() / 4;
  out.insert(out.end(), {0x81, kRtpfb, static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words)});
  Put32(out, kRoomdRtcpSsrc);
  Put32(out, mediaSsrc);
  out.insert(out.end(), fci.begin(), fci.end());
  return out;
}

std::vector<RoomdRtcp::ReferenceTime> RoomdRtcp::ReferenceTimes(const std::vector<uint8_t>& compound) {
  std::vector<ReferenceTime> out;
  Walk(compound, [&](uint8_t, uint8_t pt, const uint8_t* p, size_t len) {
    if (pt != kXr || len < 8) return;
    for (size_t off = 8; off + 4 <= len;) {
      const size_t blockLen = (size_t{p[off + 2]} << 8 | p[off + 3]) * 4;
      // This leaves only the current XR packet; Walk goes on with the next.
      if (off + 4 + blockLen > len) return;
      // Skips the 4-byte block header and the top two bytes of the NTP time, leaving its middle 32
      // bits.
      if (p[off] == kRrtrBlock && blockLen == 8) out.push_back({Read32(p + 4), Read32(p + off + 6)});
      off += 4 + blockLen;
    }
  });
  return out;
}

std::vector<uint8_t> RoomdRtcp::Dlrr(const ReferenceTime& time, uint32_t delay) {
  std::vector<uint8_t> out = EmptyReceiverReport();
  const uint8_t xr[] = {0x80, kXr, 0, 5};
  out.insert(out.end(), xr, xr + sizeof(xr));
  Put32(out, kRoomdRtcpSsrc);
  const uint8_t block[] = {kDlrrBlock, 0, 0, 3};
  out.insert(out.end(), block, block + sizeof(block));
  Put32(out, time.ssrc);
  Put32(out, time.lastRr);
  Put32(out, delay);
  return out;
}

}  // namespace roomd
