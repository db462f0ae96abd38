#include "platform/dispatch/semaphore.h"

namespace platform::dispatch {

void Semaphore::Signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++value_;
  cv_.notify_one();
}

void Semaphore::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return value_ > 0; });
  --value_;
}

bool Semaphore::WaitFor(Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return value_ > 0; })) return false;
  --value_;
  return true;
}

}  // namespace platform::dispatch
