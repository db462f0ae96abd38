#include "platform/dispatch/main_queue.h"

namespace platform::dispatch {

std::shared_ptr<MainQueue> MainQueue::Instance() {
  static auto* main = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>("main"));
  return *main;
}

void MainQueue::Enqueue(Block block, bool /*barrier*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.push_back(std::move(block));
  wake_.notify_all();
}

void MainQueue::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++wakeups_;
  wake_.notify_all();
}

size_t MainQueue::QueuedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

bool MainQueue::RunOne(std::chrono::steady_clock::time_point deadline) {
  Block block;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t wakeups = wakeups_;
    wake_.wait_until(lock, deadline, [&] { return !blocks_.empty() || wakeups_ != wakeups; });
    if (blocks_.empty()) return false;
    block = std::move(blocks_.front());
    blocks_.pop_front();
  }
  Invoke(block);
  return true;
}

}  // namespace platform::dispatch
