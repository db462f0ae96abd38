/*
 * Keeps copies of sent packets and decides whether a NACK may trigger a resend. PutRtpPacket()
 * stores a packet and evicts the oldest; GetPacketAndMarkAsPending() hands out a copy and locks
 * the entry. The caller must then report back through MarkPacketAsSent() or ClearPending(), or
 * later requests for that packet are refused.
 */
#include "engine/modules/rtp_rtcp/source/rtp_packet_history.h"

#include <algorithm>

#include "engine/modules/rtp_rtcp/source/network_detection_mode.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {
constexpr int kSpacedResends = 3;
constexpr uint64_t kPendingLogEvery = 2000;
constexpr int64_t kPendingTooLongMs = 30;
}  // namespace

// One instance serves every history in the process; the atomic counters let histories on different
// threads add to it.
RtpPacketHistory::PendingStatistics& RtpPacketHistory::pending_statistics() {
  static PendingStatistics stats;
  return stats;
}

RtpPacketHistory::RtpPacketHistory(size_t max_packets) : max_packets_(max_packets), net_mode_(NetworkDetectionMode()) {
  RTC_LOG(LS_INFO) << "RtpPacketHistory Net Mode is High_BW_Hight_Loss ? :" << net_mode_;
}

void RtpPacketHistory::PutRtpPacket(const RtpPacketToSend& packet, int64_t send_time_ms) {
  if (!packet.allow_retransmission) return;
  const uint16_t seq = packet.SequenceNumber();
  packets_.insert_or_assign(seq, Stored{packet, send_time_ms});
  // A 64-bit counter keeps the age order, because packets_ sorts by sequence number and would put
  // 0 before 65535 after a wrap.
  order_[next_order_++] = seq;
  while (packets_.size() > max_packets_ && !order_.empty()) {
    auto oldest = order_.begin();
    // The sequence number has to be read through the iterator before the order entry is erased.
    packets_.erase(oldest->second);
    order_.erase(oldest);
  }
  // Sequence numbers wrap: drop order entries that no longer name a stored packet.
  while (order_.size() > max_packets_ * 2) order_.erase(order_.begin());
}

// Spacing runs from the latest send, as each resend refreshes send_time_ms. With a send at 1000,
// an RTT of 200 and a resend count of 4, it refuses until 1100; with a count of 1, until 1020. An
// unknown RTT of -1 leaves just the 20 ms rule.
bool RtpPacketHistory::VerifyRtt(const Stored& s, int64_t now_ms, int64_t rtt_ms) const {
  if (IsHighBandwidthHighLossMode(net_mode_) || !s.send_time_ms) return true;
  if (now_ms < *s.send_time_ms + kMinResendSpacingMs) return false;
  const int64_t half_rtt = rtt_ms > 0 ? rtt_ms / 2 : 0;
  if (s.times_retransmitted > kSpacedResends && now_ms < *s.send_time_ms + half_rtt) return false;
  return true;
}

RtpPacketHistory::PacketState RtpPacketHistory::GetPacketState(uint16_t seq, int64_t now_ms, int64_t rtt_ms) const {
  auto it = packets_.find(seq);
  if (it == packets_.end()) {
    if (!packets_.empty() && !order_.empty()) {
      const uint16_t front = order_.begin()->second;
      // The 16-bit cast keeps the distance right across a wrap: seq 2 with front 65534 gives 4.
      const uint16_t index = static_cast<uint16_t>(seq - front);
      if (index < packets_.size()) {
        RTC_LOG(LS_WARNING) << "nack GetPacketObj return null packet_idx:" << index << " seq_no:" << seq
                            << " history size:" << packets_.size() << " history front sn:" << front;
      }
    }
    return PacketState::kNone;
  }
  if (it->second.pending) return PacketState::kPending;
  if (!VerifyRtt(it->second, now_ms, rtt_ms)) return PacketState::kNone;
  return PacketState::kAvailable;
}

std::optional<RtpPacketToSend> RtpPacketHistory::GetPacketAndMarkAsPending(uint16_t seq, int64_t now_ms,
                                                                           int64_t rtt_ms) {
  auto it = packets_.find(seq);
  if (it == packets_.end()) return std::nullopt;
  Stored& s = it->second;
  if (s.pending) return std::nullopt;
  // Age also counts from the latest send: 2500 ms still passes, 2501 does not.
  if (s.send_time_ms && now_ms - *s.send_time_ms > kMaxNackLifeMs) {
    RTC_LOG(LS_WARNING) << "nack life. retransmit out of life, ingone nack request. life:" << now_ms - *s.send_time_ms
                        << " sn:" << seq;
    return std::nullopt;
  }
  if (!VerifyRtt(s, now_ms, rtt_ms)) return std::nullopt;
  s.pending = true;
  s.pending_since_ms_ = now_ms;
  return s.packet;
}

void RtpPacketHistory::ClearPending(uint16_t seq) {
  auto it = packets_.find(seq);
  if (it == packets_.end()) return;
  // The send time and resend count stay as they were, so the next request is judged against the
  // last real send.
  it->second.pending = false;
  it->second.pending_since_ms_.reset();
}

void RtpPacketHistory::MarkPacketAsSent(uint16_t seq, int64_t now_ms) {
  auto it = packets_.find(seq);
  if (it == packets_.end()) return;
  Stored& s = it->second;
  s.send_time_ms = now_ms;
  s.pending = false;
  ++s.times_retransmitted;
  // A packet that was not taken through GetPacketAndMarkAsPending() has no waiting time to count.
  if (!s.pending_since_ms_) return;
  const int64_t pending = now_ms - *s.pending_since_ms_;
  PendingStatistics& stats = pending_statistics();
  const uint64_t count = ++stats.count;
  // A clock that stepped back would give a negative wait, which the unsigned sum would take as a
  // huge number, so it counts as 0.
  const uint64_t sum = stats.sum_ms += static_cast<uint64_t>(std::max<int64_t>(pending, 0));
  if (pending > kPendingTooLongMs || count % kPendingLogEvery == 0) {
    RTC_LOG(LS_WARNING) << "nack pend too long .. time:" << pending << "ms pkt_sn:" << seq
                        << " avg_pend_ts(ms):" << sum / count << " count:" << count;
  }
  s.pending_since_ms_.reset();
}

}  // namespace webrtc
