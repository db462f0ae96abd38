#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/report_block.h"
#include "engine/modules/rtp_rtcp/source/sli_extension.h"

namespace webrtc {

// Reception statistics of one SSRC (RFC 3550 section 6.4.1 and appendix A.3, A.8): extended
// highest sequence number, cumulative and fractional loss, interarrival jitter. Single-
// threaded; time is passed in.
class StreamStatistician {
 public:
  // Reads "MRTC.Extension.Sli" once.
  explicit StreamStatistician(uint32_t ssrc, int clock_rate_hz = 90000);

  // Retransmissions count as received but not for jitter.
  void OnRtpPacket(uint16_t seq, uint32_t rtp_timestamp, size_t size, bool is_retransmission,
                   int64_t now_ms);
  // The block for the next RR, with the loss since the previous block; `last_sr` and its
  // arrival come from the sender's last SR.
  rtcp::ReportBlock CreateReportBlock(int64_t now_ms);
  void OnSenderReport(uint64_t ntp, int64_t now_ms);
  // Every received packet's service-level element (its raw bytes; empty when absent). With the
  // trial on, the last record is kept; a packet without a valid element resets it to zeros.
  void OnSliExtension(std::span<const uint8_t> element);
  const SliRecord& last_sli() const { return last_sli_; }
  bool sli_enabled() const { return sli_enabled_; }

  int64_t extended_highest_sequence() const { return received_ ? cycles_ + max_seq_ : 0; }
  int32_t cumulative_lost() const;
  uint32_t packets_received() const { return packets_received_; }
  uint64_t bytes_received() const { return bytes_received_; }
  uint32_t jitter() const { return static_cast<uint32_t>(jitter_q4_ >> 4); }
  uint32_t ssrc() const { return ssrc_; }

 private:
  const uint32_t ssrc_;
  const int clock_rate_hz_;
  bool received_ = false;
  uint16_t base_seq_ = 0;
  uint16_t max_seq_ = 0;
  int64_t cycles_ = 0;
  uint32_t packets_received_ = 0;
  uint32_t retransmitted_ = 0;
  uint64_t bytes_received_ = 0;
  int64_t jitter_q4_ = 0;
  std::optional<int64_t> last_transit_;
  int64_t expected_prior_ = 0;
  int64_t received_prior_ = 0;
  uint32_t last_sr_ = 0;  // middle 32 bits of the NTP time
  int64_t last_sr_arrival_ms_ = -1;
  bool sli_enabled_ = false;
  SliRecord last_sli_;
};

}  // namespace webrtc
