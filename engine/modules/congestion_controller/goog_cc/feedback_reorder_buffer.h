#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace webrtc {

// Holds transport-wide feedback results until their predecessors are in, so that the delay
// estimate sees packets in sequence order: an entry is passed on when it follows the last one
// passed, or once it has waited longer than the window (600 ms, or min(3 x RTT, 1800) ms when the
// RTT is above 200 ms). An entry sent before the last one passed on is dropped. Owns no clock;
// lives on the estimator's sequence.
class FeedbackReorderBuffer {
 public:
  struct Result {
    int64_t sequence_number = 0;  // unwrapped transport-wide number
    int64_t send_time_ms = 0;
    int64_t arrival_time_ms = 0;
  };

  void Insert(const Result& result, int64_t feedback_time_ms);
  // The entries that can go on now, in order.
  std::vector<Result> Release(int64_t feedback_time_ms, int64_t rtt_ms);
  size_t size() const { return pending_.size(); }
  int64_t last_seq() const { return last_seq_; }

 private:
  struct Entry {
    Result result;
    int64_t feedback_time_ms;
  };
  std::map<int64_t, Entry> pending_;
  int64_t last_seq_ = -1;
  std::optional<int64_t> last_send_time_ms_;
};

}  // namespace webrtc
