#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "engine/modules/congestion_controller/goog_cc/feedback_reorder_buffer.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc {

// A send-side estimate from transport-wide feedback: loss-based (at most 2% loss: grow to 1.08
// times the lowest rate of the last second plus 1 kbit/s; above 10%: cut by the loss, at most
// once per loss report and per 300 ms plus the round trip; network detection mode "1" ignores
// loss and may reach twice the upper limit, "2" never cuts for it), a delay trend (when packets
// arrive more and more behind their send times, back off to 85% of what was delivered) and a
// round-trip back-off (while sending without feedback the round trip, corrected by the silence,
// passes 3 s: 80% a second). Loss is judged over a window of feedback (at least
// kLossWindowPackets packets or kLossWindowMs), not per message: one message covers a few
// packets, and a single random loss in it would read as 10% or more. Owns no clock, times are
// passed in. Single-threaded.
class SendSideBandwidthEstimation {
 public:
  static constexpr size_t kLossWindowPackets = 100;
  static constexpr int64_t kLossWindowMs = 1000;
  static constexpr double kLowLossThreshold = 0.02;
  static constexpr double kHighLossThreshold = 0.10;
  static constexpr int64_t kDecreaseIntervalMs = 300;
  static constexpr int64_t kRttLimitMs = 3000;
  static constexpr double kRttBackoffFraction = 0.8;
  static constexpr int64_t kRttBackoffIntervalMs = 1000;

  SendSideBandwidthEstimation(uint32_t start_bps, uint32_t min_bps, uint32_t max_bps);

  void OnPacketSent(uint16_t transport_seq, size_t bytes, int64_t send_time_ms);
  void OnTransportFeedback(const rtcp::TransportFeedback& feedback, int64_t now_ms);

  void SetRtt(int64_t rtt_ms) { rtt_ms_ = rtt_ms; }
  // Periodic: the round-trip back-off, which also acts while no feedback arrives.
  void Process(int64_t now_ms);
  // The round trip corrected by how long feedback has been missing while packets went out.
  int64_t CorrectedRtt(int64_t now_ms) const;
  uint32_t target_bps() const { return target_bps_; }
  double last_loss_ratio() const { return last_loss_; }

 private:
  struct Sent {
    size_t bytes;
    int64_t send_time_ms;
  };
  void Clamp();
  void UpdateLossBased(int64_t now_ms);

  uint32_t target_bps_;
  const uint32_t min_bps_;
  const uint32_t max_bps_;
  std::map<int64_t, Sent> sent_;  // unwrapped transport seq
  int64_t last_unwrapped_ = -1;
  double last_loss_ = 0;         // of the latest complete window
  size_t window_count_ = 0;      // packets reported in the current window
  size_t window_received_ = 0;
  int64_t window_start_ms_ = -1;
  FeedbackReorderBuffer reorder_;
  std::map<int64_t, size_t> acked_bytes_;  // of packets waiting in the reorder buffer
  int64_t rtt_ms_ = 0;
  int64_t last_feedback_ms_ = -1;
  int64_t last_packet_sent_ms_ = -1;
  int64_t last_decrease_ms_ = -1;
  int64_t last_rtt_backoff_ms_ = -1;
  std::deque<std::pair<int64_t, uint32_t>> min_history_;  // (ms, rate), the last second's lowest first
  std::deque<double> delay_samples_;  // arrival - send offset of acknowledged packets
};

}  // namespace webrtc
