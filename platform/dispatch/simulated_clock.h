#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "platform/dispatch/clock.h"

namespace platform::dispatch {

// A clock that only moves when told to. Advancing runs every callback that falls due, in deadline
// order, on the advancing thread, with Now() set to each callback's deadline while it runs;
// callbacks scheduled meanwhile run too when they fall inside the advanced span. Thread-safe.
class SimulatedClock : public Clock {
 public:
  // Starts one hour after its epoch (so that no caller mistakes its first reading for "unset").
  explicit SimulatedClock(Duration start = std::chrono::hours(1),
                          int64_t wall_start_ms = 1700000000000);

  Duration Now() const override;
  int64_t WallTimeMillis() const override;
  TaskId CallAt(Duration deadline, std::function<void()> fn) override;
  void Cancel(TaskId id) override;

  void AdvanceBy(Duration delta);
  void AdvanceTo(Duration target);
  size_t PendingCount() const;

 private:
  const Duration start_;
  const int64_t wall_start_ms_;
  mutable std::mutex mutex_;
  Duration now_;
  TaskId next_id_ = 1;
  std::map<std::pair<Duration, TaskId>, std::function<void()>> pending_;
  std::mutex advance_mutex_;  // one advance at a time keeps callbacks in deadline order
};

}  // namespace platform::dispatch
