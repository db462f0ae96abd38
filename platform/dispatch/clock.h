#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::dispatch {

using Duration = std::chrono::nanoseconds;

// The one time source of the process: timers, delayed blocks and time stamps all read it.
// Monotonic time is measured from an arbitrary epoch; wall time is milliseconds since 1970.
// Scheduled callbacks must be quick (they only hand work to a queue): the real clock runs them
// on its own timer thread, the simulated clock on the thread that advances it.
class Clock {
 public:
  using TaskId = uint64_t;

  virtual ~Clock() = default;

  virtual Duration Now() const = 0;
  virtual int64_t WallTimeMillis() const = 0;

  // Runs `fn` once when Now() reaches `deadline`. Returns an id for Cancel (never 0).
  virtual TaskId CallAt(Duration deadline, std::function<void()> fn) = 0;
  // Drops a pending callback; a callback that already started is not waited for.
  virtual void Cancel(TaskId id) = 0;

  TaskId CallAfter(Duration delay, std::function<void()> fn) {
    return CallAt(Now() + delay, std::move(fn));
  }
  double NowSeconds() const { return std::chrono::duration<double>(Now()).count(); }
};

// The process-wide real clock (steady time, system wall time). Lives for the whole process.
std::shared_ptr<Clock> RealClock();

// The clock that queues and timers created from now on use. Objects keep the clock they were
// created with. Setting null restores the real clock.
std::shared_ptr<Clock> CurrentClock();
void SetCurrentClock(std::shared_ptr<Clock> clock);

// Installs a clock for the lifetime of the object (tests).
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<Clock> clock) : previous_(CurrentClock()) {
    SetCurrentClock(std::move(clock));
  }
  ~ScopedClock() { SetCurrentClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<Clock> previous_;
};

}  // namespace platform::dispatch
