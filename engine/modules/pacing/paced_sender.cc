/*
 * Queues packets and releases them against a byte budget that refills at the pacing rate. Packets
 * leave only inside Process, which tops up the budget by the elapsed time and then empties the
 * retransmission queue before the media queue until the budget is used up. There is no locking, so
 * the owner must serialise the calls.
 */
#include "engine/modules/pacing/paced_sender.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/rtp_rtcp/source/network_detection_mode.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {
constexpr int64_t kMaxBudgetMs = 10;  // debt and credit are bounded to a few ms of sending
}

PacedSender::PacedSender(SendPacket send) : send_(std::move(send)), net_mode_(NetworkDetectionMode()) {
  RTC_LOG(LS_INFO) << "Pacing Send Net Mode is High_BW_Hight_Loss ? :" << net_mode_;
}

void PacedSender::SetPacingRate(uint32_t target_bps) {
  // A target of 1000000 paces at 5000000 in the normal mode; 100000 is first raised to 384 kbit/s,
  // giving 1920000.
  const int64_t target_kbps = std::llround(target_bps / 1000.0);
  const int64_t factor = IsHighBandwidthHighLossMode(net_mode_) ? kHighLossPacingFactor : kPacingFactor;
  pacing_bps_ = static_cast<uint32_t>(std::min<int64_t>(factor * std::max(target_kbps, kMinPacingKbps) * 1000, UINT32_MAX));
}

void PacedSender::EnqueuePacket(RtpPacketToSend packet, int64_t now_ms) {
  auto& queue = packet.packet_type == RtpPacketMediaType::kRetransmission ? retransmissions_ : media_;
  queue.push_back({std::move(packet), now_ms});
}

// Each queue is in arrival order, so its front is its oldest; with both empty the result is 0.
int64_t PacedSender::OldestQueueTimeMs(int64_t now_ms) const {
  int64_t oldest = now_ms;
  if (!media_.empty()) oldest = std::min(oldest, media_.front().enqueue_ms);
  if (!retransmissions_.empty()) oldest = std::min(oldest, retransmissions_.front().enqueue_ms);
  return now_ms - oldest;
}

void PacedSender::Process(int64_t now_ms) {
  const int64_t max_budget = int64_t{pacing_bps_} / 8 * kMaxBudgetMs / 1000;
  if (last_process_ms_ >= 0) {
    const int64_t elapsed = std::max<int64_t>(0, now_ms - last_process_ms_);
    // The cap keeps a long pause from saving up a burst: at 2500000 bit/s it is 3125 bytes.
    budget_bytes_ = std::min(max_budget, budget_bytes_ + int64_t{pacing_bps_} / 8 * elapsed / 1000);
  } else {
    budget_bytes_ = max_budget;
  }
  last_process_ms_ = now_ms;
  // A queue that has waited too long goes out regardless of the budget.
  const bool drain = OldestQueueTimeMs(now_ms) > kMaxQueueTimeMs;
  while (!retransmissions_.empty() || !media_.empty()) {
    if (budget_bytes_ <= 0 && !drain) break;
    auto& queue = !retransmissions_.empty() ? retransmissions_ : media_;
    Queued q = std::move(queue.front());
    queue.pop_front();
    // The size must be taken before the packet is moved away. The budget may go negative, and
    // later refills pay that off.
    budget_bytes_ -= static_cast<int64_t>(q.packet.Serialize().size());
    send_(std::move(q.packet));
  }
}

}  // namespace webrtc
