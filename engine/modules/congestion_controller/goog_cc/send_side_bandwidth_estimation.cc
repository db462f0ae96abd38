/*
 * Turns records of sent packets and transport feedback into a target bitrate. Feedback is matched
 * to the stored sizes and send times, put in order by the reorder buffer, and then lowers the rate
 * on growing delay or, failing that, applies the loss rule if a loss window has just closed.
 * Process acts independently of feedback and cuts the rate when the corrected round trip is too
 * long. The time of the last released feedback and the last logged round trip are shared by all
 * instances in the process.
 */
#include "engine/modules/congestion_controller/goog_cc/send_side_bandwidth_estimation.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/modules/rtp_rtcp/source/network_detection_mode.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr size_t kMaxTracked = 10000;
constexpr size_t kDelayWindow = 60;
constexpr double kOveruseMs = 30;

// Picks the number with these low 16 bits that lies nearest to last. With last 65535 and seq 0 the
// first candidate is 0, too far behind, so 65536 is returned. A negative last means nothing has
// been seen yet.
int64_t Unwrap(uint16_t seq, int64_t last) {
  if (last < 0) return seq;
  int64_t candidate = (last & ~int64_t{0xFFFF}) | seq;
  if (candidate - last > 0x8000) candidate -= 0x10000;
  if (last - candidate > 0x8000) candidate += 0x10000;
  return candidate;
}

// Process-wide, as the stall log is.
int64_t& LastFeedbackTimeMs() {
  static int64_t last = 0;
  return last;
}

// The corrected round trip last logged, process-wide.
std::atomic<uint32_t> g_last_logged_rtt_ms{0};

}  // namespace

SendSideBandwidthEstimation::SendSideBandwidthEstimation(uint32_t start_bps, uint32_t min_bps,
                                                         uint32_t max_bps)
    : target_bps_(start_bps), min_bps_(min_bps), max_bps_(max_bps) {
  Clamp();
}

// The mode is read on each call, so a change of mode moves the cap at the next update. min_bps_
// must not exceed the cap, as std::clamp requires.
void SendSideBandwidthEstimation::Clamp() {
  // The high-bandwidth, high-loss mode may go to twice the upper limit.
  const uint32_t cap = IsHighBandwidthHighLossMode(NetworkDetectionMode())
                           ? static_cast<uint32_t>(std::min<uint64_t>(uint64_t{2} * max_bps_, UINT32_MAX))
                           : max_bps_;
  target_bps_ = std::clamp(target_bps_, min_bps_, cap);
}

void SendSideBandwidthEstimation::OnPacketSent(uint16_t transport_seq, size_t bytes,
                                               int64_t send_time_ms) {
  last_unwrapped_ = Unwrap(transport_seq, last_unwrapped_);
  sent_[last_unwrapped_] = {bytes, send_time_ms};
  last_packet_sent_ms_ = send_time_ms;
  while (sent_.size() > kMaxTracked) sent_.erase(sent_.begin());
}

void SendSideBandwidthEstimation::OnTransportFeedback(const rtcp::TransportFeedback& fb,
                                                      int64_t now_ms) {
  const size_t count = fb.packet_status_count();
  if (count == 0 || last_unwrapped_ < 0) return;
  last_feedback_ms_ = now_ms;
  // Unwrapped against the newest number sent, so that it matches the keys of sent_.
  const int64_t base = Unwrap(fb.base_sequence(), last_unwrapped_);
  const size_t received = fb.received_packets().size();
  if (window_start_ms_ < 0) window_start_ms_ = now_ms;
  window_count_ += count;
  window_received_ += std::min(received, count);
  bool loss_update = false;
  // Either limit closes the window: 95 received of 100 reported gives a loss of 0.05.
  if (window_count_ >= kLossWindowPackets || now_ms - window_start_ms_ >= kLossWindowMs) {
    last_loss_ = 1.0 - static_cast<double>(window_received_) / static_cast<double>(window_count_);
    window_count_ = window_received_ = 0;
    window_start_ms_ = now_ms;
    loss_update = true;
  }
  for (const auto& r : fb.received_packets()) {
    // The 16-bit difference survives a wrap: from base 65534, number 1 is 3 further on.
    const int64_t seq = base + static_cast<uint16_t>(r.sequence_number - fb.base_sequence());
    auto it = sent_.find(seq);
    if (it == sent_.end()) continue;
    reorder_.Insert({seq, it->second.send_time_ms, r.arrival_time_us / 1000}, now_ms);
    // The size is kept separately because the sent_ record is erased below while the packet may
    // still wait in the reorder buffer.
    acked_bytes_[seq] = it->second.bytes;
  }
  // Drops everything up to the end of this report, lost packets included: base 100 with count 5
  // clears up to 104.
  sent_.erase(sent_.begin(), sent_.lower_bound(base + static_cast<int64_t>(count)));
  // The delay trend sees the packets in sequence order, late feedback waiting for its predecessors.
  size_t acked_bytes = 0;
  int64_t first_send = -1, last_send = -1;
  const auto in_order = reorder_.Release(now_ms, rtt_ms_);
  if (in_order.empty()) {
    if (now_ms - LastFeedbackTimeMs() >= 600) {
      RTC_LOG(LS_WARNING) << "delay proc ansportFeedback (" << now_ms - LastFeedbackTimeMs()
                          << ") pad_tbl:" << reorder_.size() << " last_wsn:" << reorder_.last_seq();
    }
  } else {
    LastFeedbackTimeMs() = now_ms;
  }
  for (const auto& r : in_order) {
    if (auto b = acked_bytes_.find(r.sequence_number); b != acked_bytes_.end()) acked_bytes += b->second;
    if (first_send < 0) first_send = r.send_time_ms;
    last_send = r.send_time_ms;
    // The two clocks need not agree, so this offset means something only relative to other
    // samples.
    delay_samples_.push_back(static_cast<double>(r.arrival_time_ms - r.send_time_ms));
    if (delay_samples_.size() > kDelayWindow) delay_samples_.pop_front();
  }
  acked_bytes_.erase(acked_bytes_.begin(), acked_bytes_.upper_bound(reorder_.last_seq()));

  // Delay trend: the newest samples against the window's minimum.
  bool overuse = false;
  // The mean of the newest five must exceed the window's minimum by more than 30 ms: a minimum of
  // 40 and a mean of 75 signal overuse.
  if (delay_samples_.size() >= 10) {
    const double floor = *std::min_element(delay_samples_.begin(), delay_samples_.end());
    double recent = 0;
    for (size_t i = delay_samples_.size() - 5; i < delay_samples_.size(); ++i) recent += delay_samples_[i];
    overuse = recent / 5 - floor > kOveruseMs;
  }
  // The send span is the divisor below, so it must be positive. When nothing was released both
  // ends are -1 and the loss rule may run instead.
  if (overuse && last_send > first_send) {
    // 50000 bytes over 200 ms are 2 Mbit/s, which limits the target to 1.7 Mbit/s; the minimum
    // keeps this step from raising it.
    const double acked_bps = acked_bytes * 8000.0 / static_cast<double>(last_send - first_send);
    target_bps_ = static_cast<uint32_t>(std::min<double>(target_bps_, 0.85 * acked_bps));
  } else if (loss_update) {
    UpdateLossBased(now_ms);
  }
  Clamp();
}

void SendSideBandwidthEstimation::UpdateLossBased(int64_t now_ms) {
  // The lowest rate of the last second, for the ramp.
  while (!min_history_.empty() && now_ms - min_history_.front().first > 1000) min_history_.pop_front();
  while (!min_history_.empty() && min_history_.back().second >= target_bps_) min_history_.pop_back();
  // Larger or equal rates were popped from the back, so rates rise from front to back and the
  // front is the lowest.
  min_history_.emplace_back(now_ms, target_bps_);
  const std::string mode = NetworkDetectionMode();
  // Mode "1" ignores loss (the rate only ramps up); mode "2" never lowers the rate for it.
  const double loss = IsHighBandwidthHighLossMode(mode) ? 0.0 : last_loss_;
  if (loss <= kLowLossThreshold) {
    // A lowest rate of 1000000 allows 1081000; a target already above that stays.
    const double ramp = min_history_.front().second * 1.08 + 1000;
    target_bps_ = static_cast<uint32_t>(std::max<double>(target_bps_, std::min<double>(ramp, UINT32_MAX)));
    return;
  }
  // One decrease per loss report (each window is one), spaced by the interval plus a round trip.
  if (loss <= kHighLossThreshold) return;
  // With a round trip of 100 ms, cuts are at least 400 ms apart.
  if (last_decrease_ms_ >= 0 && now_ms - last_decrease_ms_ < kDecreaseIntervalMs + std::max<int64_t>(rtt_ms_, 0)) {
    return;
  }
  last_decrease_ms_ = now_ms;
  if (mode == "2") return;
  target_bps_ = static_cast<uint32_t>(target_bps_ * (1.0 - loss));
}

// With a round trip of 100 ms, feedback 5000 ms ago and the last packet 1000 ms ago, the result is
// 4100 ms. If sending stopped before the last feedback, nothing is added.
int64_t SendSideBandwidthEstimation::CorrectedRtt(int64_t now_ms) const {
  if (last_feedback_ms_ < 0 || last_packet_sent_ms_ < 0) return rtt_ms_;
  // Silence of the feedback counts only while packets kept going out.
  const int64_t since_feedback = now_ms - last_feedback_ms_;
  const int64_t since_sent = now_ms - last_packet_sent_ms_;
  return rtt_ms_ + std::max<int64_t>(since_feedback - since_sent, 0);
}

void SendSideBandwidthEstimation::Process(int64_t now_ms) {
  const int64_t corrected = CorrectedRtt(now_ms);
  if (corrected <= kRttLimitMs) return;
  const uint32_t logged = g_last_logged_rtt_ms.load();
  if (static_cast<uint32_t>(corrected) - logged >= 2001) {
    RTC_LOG(LS_INFO) << " rtt_backoff_.rtt_limit:" << kRttLimitMs << " rtt_backoff.correctRTT:" << corrected;
    g_last_logged_rtt_ms.store(static_cast<uint32_t>(corrected));
  }
  // At most one cut a second: 1000000 becomes 800000, then 640000, down to the lower limit.
  if (last_rtt_backoff_ms_ >= 0 && now_ms - last_rtt_backoff_ms_ < kRttBackoffIntervalMs) return;
  last_rtt_backoff_ms_ = now_ms;
  target_bps_ = static_cast<uint32_t>(target_bps_ * kRttBackoffFraction);
  Clamp();
}

}  // namespace webrtc
