#pragma once

#include <deque>
#include <mutex>

#include "platform/dispatch/dispatch_queue.h"

namespace platform::dispatch {

// A concurrent queue: plain blocks start in order and run side by side on the worker pool, up to
// its width; a barrier block waits for those before it and holds back those after it.
class ConcurrentQueue : public DispatchQueue {
 public:
  ConcurrentQueue(std::string label, int width) : DispatchQueue(std::move(label)), width_(width) {}
  bool IsSerial() const override { return false; }

 protected:
  void Enqueue(Block block, bool barrier) override;

 private:
  struct Item {
    Block block;
    bool barrier;
  };
  // Starts workers for what may run now. Called with mutex_ held.
  void StartWorkers();
  // One worker: runs plain blocks while there are some; the last worker left runs a barrier.
  void Work();

  const int width_;
  std::mutex mutex_;
  std::deque<Item> items_;
  int running_ = 0;  // workers
  bool barrier_running_ = false;
};

}  // namespace platform::dispatch
