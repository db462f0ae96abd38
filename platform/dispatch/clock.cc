/*
 * Provides the real clock and the slot that holds the current one. SteadyClock keeps callbacks in
 * a map sorted by deadline and then id; a single thread, started by the first CallAt, sleeps until
 * the front entry is due and runs it with the mutex released. The current clock sits in a separate
 * slot with its own mutex and starts out as the real clock.
 */
#include "platform/dispatch/clock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform::dispatch {
namespace {

// Steady time plus one timer thread that hands due callbacks out.
class SteadyClock : public Clock {
 public:
  Duration Now() const override {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  int64_t WallTimeMillis() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  TaskId CallAt(Duration deadline, std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_started_) {
      thread_started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
    TaskId id = next_id_++;
    // Compared before the insert. The thread needs waking only if its sleep must get shorter: with
    // 50 pending, 30 wakes it and 70 does not. An equal deadline sorts behind the older entry by
    // its larger id.
    bool earliest = pending_.empty() || deadline < pending_.begin()->first.first;
    pending_.emplace(std::make_pair(deadline, id), std::move(fn));
    if (earliest) wake_.notify_one();
    return id;
  }

  void Cancel(TaskId id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The map is sorted by deadline, so finding an id is a linear search. An id that has already
    // run or is unknown changes nothing.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->first.second == id) {
        pending_.erase(it);
        return;
      }
    }
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (pending_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = pending_.begin();
      Duration now = Now();
      if (first->first.first > now) {
        auto until = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(first->first.first));
        // The wait may end early through a new first entry, or find its entry cancelled, so the
        // loop looks at the front again and assumes nothing.
        wake_.wait_until(lock, until);
        continue;
      }
      // Taken out of the map before unlocking, so that Cancel can no longer touch it. Running it
      // unlocked lets the callback call CallAt or Cancel without dead-locking.
      std::function<void()> fn = std::move(first->second);
      pending_.erase(first);
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool thread_started_ = false;
  TaskId next_id_ = 1;
  std::map<std::pair<Duration, TaskId>, std::function<void()>> pending_;
};

std::mutex& CurrentMutex() {
  // Allocated and never freed, so it stays usable during static destruction.
  static std::mutex* m = new std::mutex;
  return *m;
}
std::shared_ptr<Clock>& CurrentSlot() {
  static auto* slot = new std::shared_ptr<Clock>(RealClock());
  return *slot;
}

}  // namespace

std::shared_ptr<Clock> RealClock() {
  // Never destroyed: its timer thread may outlive static destruction.
  static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SteadyClock>());
  return *clock;
}

std::shared_ptr<Clock> CurrentClock() {
  // The caller gets its own shared_ptr, so a clock in use survives being replaced.
  std::lock_guard<std::mutex> lock(CurrentMutex());
  return CurrentSlot();
}

void SetCurrentClock(std::shared_ptr<Clock> clock) {
  std::lock_guard<std::mutex> lock(CurrentMutex());
  CurrentSlot() = clock ? std::move(clock) : RealClock();
}

}  // namespace platform::dispatch
