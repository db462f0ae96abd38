#include "platform/dispatch/simulated_clock.h"

namespace platform::dispatch {

SimulatedClock::SimulatedClock(Duration start, int64_t wall_start_ms)
    : start_(start), wall_start_ms_(wall_start_ms), now_(start) {}

Duration SimulatedClock::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

int64_t SimulatedClock::WallTimeMillis() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wall_start_ms_ +
         std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count();
}

Clock::TaskId SimulatedClock::CallAt(Duration deadline, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  TaskId id = next_id_++;
  pending_.emplace(std::make_pair(deadline, id), std::move(fn));
  return id;
}

void SimulatedClock::Cancel(TaskId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->first.second == id) {
      pending_.erase(it);
      return;
    }
  }
}

void SimulatedClock::AdvanceBy(Duration delta) { AdvanceTo(Now() + delta); }

void SimulatedClock::AdvanceTo(Duration target) {
  std::lock_guard<std::mutex> advance(advance_mutex_);
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto first = pending_.begin();
      if (first == pending_.end() || first->first.first > target) {
        if (target > now_) now_ = target;
        return;
      }
      if (first->first.first > now_) now_ = first->first.first;
      fn = std::move(first->second);
      pending_.erase(first);
    }
    fn();
  }
}

size_t SimulatedClock::PendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

}  // namespace platform::dispatch
