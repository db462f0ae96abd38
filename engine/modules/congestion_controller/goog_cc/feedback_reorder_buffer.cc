/*
 * Sorts feedback results by sequence number in a map and releases them from the front. Release
 * stops at the first gap whose entry is still within its waiting window. The number and send time
 * of the last released entry persist between calls and decide what counts as next and what is
 * dropped.
 */
#include "engine/modules/congestion_controller/goog_cc/feedback_reorder_buffer.h"

#include <algorithm>

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {
constexpr int64_t kDefaultWindowMs = 600;
constexpr int64_t kMaxWindowMs = 1800;
constexpr int64_t kLowRttMs = 200;
constexpr int64_t kMaxSendJumpMs = 500;  // 500001 us and more
}  // namespace

void FeedbackReorderBuffer::Insert(const Result& result, int64_t feedback_time_ms) {
  // A repeated number replaces the waiting entry and restarts its wait.
  pending_.insert_or_assign(result.sequence_number, Entry{result, feedback_time_ms});
}

std::vector<FeedbackReorderBuffer::Result> FeedbackReorderBuffer::Release(int64_t feedback_time_ms, int64_t rtt_ms) {
  // A round trip of 300 ms gives 900 ms; 700 ms is capped at 1800.
  const int64_t window = rtt_ms <= kLowRttMs ? kDefaultWindowMs : std::min(3 * rtt_ms, kMaxWindowMs);
  std::vector<Result> out;
  for (auto it = pending_.begin(); it != pending_.end();) {
    const Entry& e = it->second;
    // Before the first release, the lowest number held counts as next.
    const bool next = last_seq_ < 0 || e.result.sequence_number == last_seq_ + 1;
    if (!next && feedback_time_ms - e.feedback_time_ms <= window) break;  // waits for its predecessors
    const Result& r = e.result;
    if (!out.empty() && (r.send_time_ms < out.back().send_time_ms || r.send_time_ms - out.back().send_time_ms > kMaxSendJumpMs)) {
      RTC_LOG(LS_WARNING) << "TransportFeedback disorder: pkt_sent" << r.send_time_ms << " last_sent"
                          << out.back().send_time_ms << " pkt_wsn:" << r.sequence_number
                          << " last_wsn:" << out.back().sequence_number;
    }
    if (last_send_time_ms_ && r.send_time_ms < *last_send_time_ms_) {
      RTC_LOG(LS_WARNING) << "TransportFeedback disorder dorp... pkt_sent" << r.send_time_ms << " last_sent"
                          << *last_send_time_ms_ << " last wsn:" << last_seq_;
      it = pending_.erase(it);
      continue;
    }
    out.push_back(r);
    last_seq_ = r.sequence_number;
    last_send_time_ms_ = r.send_time_ms;
    it = pending_.erase(it);
  }
  return out;
}

}  // namespace webrtc
