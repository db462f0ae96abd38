#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/dispatch/clock.h"

namespace platform::dispatch {

// A counting semaphore. Waits with a time-out use real time.
class Semaphore {
 public:
  explicit Semaphore(long value = 0) : value_(value) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void Signal();
  void Wait();
  // Returns false when the time-out passed first.
  bool WaitFor(Duration timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long value_;
};

}  // namespace platform::dispatch
