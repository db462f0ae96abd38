#pragma once

#include <cstdint>
#include <vector>

// The RTCP roomd reads and writes while forwarding (RFC 3550, RFC 4585, RFC 5104): sender reports
// from publishers, NACK, PLI and FIR from subscribers. Reads never go past the input.
namespace roomd {

// The sender SSRC of what roomd itself writes.
constexpr uint32_t kRoomdRtcpSsrc = 1;

class RoomdRtcp {
 public:
  struct SenderInfo {
    uint32_t ssrc = 0;
    uint8_t info[20] = {};  // NTP time, RTP time, packet and octet counts
  };
  struct FeedbackBlock {
    std::vector<uint8_t> block;  // the whole RTCP packet
    uint32_t mediaSsrc = 0;
  };

  // One report block of a receiver report (RFC 3550 6.4.1).
  struct ReportBlock {
    uint32_t ssrc = 0;
    uint8_t fractionLost = 0;
    int32_t cumulativeLost = 0;  // 24 bits on the wire
    uint32_t extendedHighestSeq = 0;
    uint32_t jitter = 0;
    uint32_t lastSr = 0;       // middle 32 bits of the last SR's NTP time
    uint32_t delaySinceLastSr = 0;  // 1/65536 s
  };

  static std::vector<uint8_t> ReceiverReport(const std::vector<ReportBlock>& blocks);  // at most 31
  static std::vector<SenderInfo> SenderReports(const std::vector<uint8_t>& compound);
  // A sender report of the given SSRC with the publisher's timing, so that lip sync survives.
  static std::vector<uint8_t> SenderReport(uint32_t ssrc, const SenderInfo& info);
  // NACK, PLI and FIR packets of a compound.
  static std::vector<FeedbackBlock> Feedback(const std::vector<uint8_t>& compound);
  // The feedback aimed at another media SSRC, behind an empty receiver report.
  static std::vector<uint8_t> Retarget(const FeedbackBlock& feedback, uint32_t mediaSsrc);
  static std::vector<uint8_t> Pli(uint32_t mediaSsrc);
  // The sequence numbers a generic NACK asks for; empty for other feedback.
  static std::vector<uint16_t> NackedSequences(const FeedbackBlock& feedback);
  // A generic NACK for these sequence numbers (sorted or not).
  static std::vector<uint8_t> Nack(uint32_t mediaSsrc, const std::vector<uint16_t>& sequences);

  // Receiver reference times (RFC 3611 4.4) of a compound: the XR sender SSRC and the middle 32
  // bits of its NTP time.
  struct ReferenceTime {
    uint32_t ssrc = 0;
    uint32_t lastRr = 0;
  };
  static std::vector<ReferenceTime> ReferenceTimes(const std::vector<uint8_t>& compound);
  // The answer (RFC 3611 4.5, a DLRR block) that lets that receiver measure its round trip;
  // `delay` in 1/65536 s since the reference time arrived.
  static std::vector<uint8_t> Dlrr(const ReferenceTime& time, uint32_t delay);
};

}  // namespace roomd
