#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/dispatch/dispatch_queue.h"

namespace platform::dispatch {

// The main queue. Its blocks run only while a thread pumps it through RunLoop.
class MainQueue : public DispatchQueue {
 public:
  static std::shared_ptr<MainQueue> Instance();

  explicit MainQueue(std::string label) : DispatchQueue(std::move(label)) {}
  bool IsSerial() const override { return true; }

  // Runs at most one block, waiting for one until `deadline`. Returns whether one ran.
  bool RunOne(std::chrono::steady_clock::time_point deadline);
  // Wakes a pumping thread without running anything (stop requests, predicate changes).
  void Wake();
  // Blocks queued now.
  size_t QueuedCount();

 protected:
  void Enqueue(Block block, bool barrier) override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Block> blocks_;
  uint64_t wakeups_ = 0;
};

}  // namespace platform::dispatch
