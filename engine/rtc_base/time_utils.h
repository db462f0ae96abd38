#pragma once

#include <atomic>
#include <cstdint>

namespace rtc {

constexpr int64_t kNumMillisecsPerSec = 1000;
constexpr int64_t kNumMicrosecsPerSec = 1000000;
constexpr int64_t kNumNanosecsPerSec = 1000000000;
constexpr int64_t kNumMicrosecsPerMillisec = 1000;
constexpr int64_t kNumNanosecsPerMillisec = 1000000;
constexpr int64_t kNumNanosecsPerMicrosec = 1000;

// A monotonic clock. Tests install a fake one with SetClockForTesting.
class ClockInterface {
 public:
  virtual ~ClockInterface() = default;
  virtual int64_t TimeNanos() const = 0;
};

// Installs `clock` (nullptr restores the system clock); returns the previous.
// Not for use while other threads read the time.
ClockInterface* SetClockForTesting(ClockInterface* clock);
ClockInterface* GetClockForTesting();

int64_t SystemTimeNanos();
int64_t TimeNanos();
int64_t TimeMicros();
int64_t TimeMillis();
inline int64_t TimeAfter(int64_t elapsed_ms) { return TimeMillis() + elapsed_ms; }
inline int64_t TimeDiff(int64_t later, int64_t earlier) { return later - earlier; }
inline int64_t TimeSince(int64_t earlier) { return TimeMillis() - earlier; }

// A clock that moves only when told to. Thread-safe.
class FakeClock : public ClockInterface {
 public:
  int64_t TimeNanos() const override { return now_ns_.load(); }
  void SetTimeMicros(int64_t us) { now_ns_.store(us * kNumNanosecsPerMicrosec); }
  void AdvanceTimeMillis(int64_t ms) { now_ns_ += ms * kNumNanosecsPerMillisec; }
  void AdvanceTimeMicros(int64_t us) { now_ns_ += us * kNumNanosecsPerMicrosec; }

 private:
  // Starts away from zero so that "time 0" never looks like "unset".
  std::atomic<int64_t> now_ns_{1000 * kNumNanosecsPerSec};
};

// Installs itself for its lifetime.
class ScopedFakeClock : public FakeClock {
 public:
  ScopedFakeClock() : previous_(SetClockForTesting(this)) {}
  ~ScopedFakeClock() override { SetClockForTesting(previous_); }

 private:
  ClockInterface* previous_;
};

}  // namespace rtc
