/*
 * Reads time in nanoseconds from an installed test clock or else from CLOCK_MONOTONIC. TimeMicros
 * and TimeMillis go through TimeNanos and so follow the test clock, while SystemTimeNanos bypasses
 * it.
 */
#include "engine/rtc_base/time_utils.h"

#include <time.h>

namespace rtc {
namespace {
std::atomic<ClockInterface*> g_clock{nullptr};
}

ClockInterface* SetClockForTesting(ClockInterface* clock) { return g_clock.exchange(clock); }
ClockInterface* GetClockForTesting() { return g_clock.load(); }

int64_t SystemTimeNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNumNanosecsPerSec + ts.tv_nsec;
}

int64_t TimeNanos() {
  ClockInterface* clock = g_clock.load();
  return clock ? clock->TimeNanos() : SystemTimeNanos();
}
int64_t TimeMicros() { return TimeNanos() / kNumNanosecsPerMicrosec; }
// Division drops the remainder: 1,999,999 ns gives 1 ms.
int64_t TimeMillis() { return TimeNanos() / kNumNanosecsPerMillisec; }

}  // namespace rtc
