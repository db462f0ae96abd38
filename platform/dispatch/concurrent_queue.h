#pragma once

#include <deque>
#include <mutex>

#include "platform/dispatch/dispatch_queue.h"

namespace platform::dispatch {

// A concurrent queue: plain blocks start in order and run side by side on the worker pool;
// a barrier block waits for those before it and holds back those after it.
class ConcurrentQueue : public DispatchQueue {
 public:
  explicit ConcurrentQueue(std::string label) : DispatchQueue(std::move(label)) {}
  bool IsSerial() const override { return false; }

 protected:
  void Enqueue(Block block, bool barrier) override;

 private:
  struct Item {
    Block block;
    bool barrier;
  };
  // Starts what may start now. Called with mutex_ held.
  void StartReady();
  void Finished(bool barrier);

  std::mutex mutex_;
  std::deque<Item> items_;
  int running_ = 0;
  bool barrier_running_ = false;
};

}  // namespace platform::dispatch
