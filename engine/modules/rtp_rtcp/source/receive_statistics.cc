/*
 * Counts what arrives on one stream and turns the counts into RTCP report blocks. Packets update
 * the totals, the highest sequence number and the jitter, while sender reports supply the timing
 * fields. Creating a block also moves the interval baseline, so an extra call shortens the period
 * that the next fraction lost covers.
 */
#include "engine/modules/rtp_rtcp/source/receive_statistics.h"

#include <algorithm>

#include "engine/rtc_base/field_trial.h"

namespace webrtc {

StreamStatistician::StreamStatistician(uint32_t ssrc, int clock_rate_hz)
    : ssrc_(ssrc), clock_rate_hz_(clock_rate_hz), sli_enabled_(field_trial::IsEnabled("MRTC.Extension.Sli")) {}

// An empty or unparsable element resets the record to its default instead of keeping the previous
// one.
void StreamStatistician::OnSliExtension(std::span<const uint8_t> element) {
  if (!sli_enabled_) return;
  SliRecord record;
  if (element.empty() || !SliExtension::Parse(element, &record)) record = SliRecord{};
  last_sli_ = record;
}

void StreamStatistician::OnRtpPacket(uint16_t seq, uint32_t rtp_timestamp, size_t size,
                                     bool is_retransmission, int64_t now_ms) {
  ++packets_received_;
  bytes_received_ += size;
  if (!received_) {
    received_ = true;
    base_seq_ = seq;
    max_seq_ = seq;
  } else {
    // A difference below 0x8000 is a step forward: 65535 to 2 is 3, and adds a cycle. Duplicates
    // and older packets leave the maximum alone.
    const uint16_t delta = static_cast<uint16_t>(seq - max_seq_);
    if (delta != 0 && delta < 0x8000) {
      if (seq < max_seq_) cycles_ += 0x10000;  // wrapped
      max_seq_ = seq;
    }
  }
  // A resent packet keeps its old timestamp, so its transit time would distort the jitter.
  if (is_retransmission) {
    ++retransmitted_;
    return;
  }
  // A.8: J += (|D| - J) / 16, in timestamp units, kept at 4 extra bits of precision.
  const int64_t arrival = now_ms * clock_rate_hz_ / 1000;
  const int64_t transit = arrival - rtp_timestamp;
  if (last_transit_) {
    int64_t d = transit - *last_transit_;
    if (d < 0) d = -d;
    // With jitter at 0, a d of 160 stores 160, which is 10 units. Larger jumps are left out, but
    // still become the new reference.
    if (d < 450000) jitter_q4_ += ((d << 4) - jitter_q4_ + 8) >> 4;
  }
  last_transit_ = transit;
}

// From base 100 to highest 109, 10 are expected; 8 first-time arrivals give 2 lost. The clamp fits
// a signed 24-bit field.
int32_t StreamStatistician::cumulative_lost() const {
  if (!received_) return 0;
  const int64_t expected = extended_highest_sequence() - base_seq_ + 1;
  // Duplicates and retransmissions must not make loss negative forever.
  const int64_t received = int64_t{packets_received_} - retransmitted_;
  return static_cast<int32_t>(std::clamp<int64_t>(expected - received, -0x800000, 0x7FFFFF));
}

void StreamStatistician::OnSenderReport(uint64_t ntp, int64_t now_ms) {
  last_sr_ = static_cast<uint32_t>(ntp >> 16);
  last_sr_arrival_ms_ = now_ms;
}

rtcp::ReportBlock StreamStatistician::CreateReportBlock(int64_t now_ms) {
  rtcp::ReportBlock b;
  b.source_ssrc = ssrc_;
  if (!received_) return b;
  const int64_t expected = extended_highest_sequence() - base_seq_ + 1;
  const int64_t received = int64_t{packets_received_} - retransmitted_;
  const int64_t expected_interval = expected - expected_prior_;
  const int64_t received_interval = received - received_prior_;
  expected_prior_ = expected;
  received_prior_ = received;
  const int64_t lost_interval = expected_interval - received_interval;
  // In 256ths: 5 lost of 50 gives 25. Total loss would be 256, hence the cap at 255.
  b.fraction_lost = (expected_interval <= 0 || lost_interval <= 0)
                        ? 0
                        : static_cast<uint8_t>(std::min<int64_t>(255, (lost_interval << 8) / expected_interval));
  b.cumulative_lost = cumulative_lost();
  b.extended_high_seq_num = static_cast<uint32_t>(extended_highest_sequence());
  b.jitter = jitter();
  if (last_sr_arrival_ms_ >= 0) {
    b.last_sr = last_sr_;
    // In units of 1/65536 s: 500 ms gives 32768.
    b.delay_since_last_sr = static_cast<uint32_t>((now_ms - last_sr_arrival_ms_) * 65536 / 1000);
  }
  return b;
}

}  // namespace webrtc
