#pragma once

#include <cstddef>
#include <functional>

#include "platform/dispatch/clock.h"

namespace platform::dispatch {

// The main queue's run loop. The owner of the main thread pumps it: the demo's UI loop with
// runPending() each frame, a headless process with run(), a test with runUntil().
// Main-queue blocks, main-run-loop timers and notifications posted to the main queue run inside
// these calls, on the pumping thread, one at a time.
class RunLoop {
 public:
  // Pumps until stop() is called (from any thread).
  static void run();
  // Pumps until `predicate` holds (checked between blocks and at least every few milliseconds)
  // or `timeout` of real time has passed; returns the predicate's last value. The time-out is real
  // time even under a simulated clock, so that a broken test fails instead of hanging.
  static bool runUntil(const std::function<bool()>& predicate, Duration timeout);
  // Runs the blocks queued at the moment of the call without waiting; returns how many ran.
  static size_t runPending();
  // Makes the innermost run() return.
  static void stop();

  // Whether the caller is the process's main thread (the one that ran static initialisation).
  static bool isMainThread();
};

}  // namespace platform::dispatch
