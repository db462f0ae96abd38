#pragma once

#include <deque>
#include <mutex>

#include "platform/dispatch/dispatch_queue.h"

namespace platform::dispatch {

// A serial queue drained by one worker-pool thread at a time.
class SerialQueue : public DispatchQueue {
 public:
  explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)) {}
  bool IsSerial() const override { return true; }

 protected:
  void Enqueue(Block block, bool barrier) override;

 private:
  void Drain();

  std::mutex mutex_;
  std::deque<Block> blocks_;
  bool draining_ = false;
};

}  // namespace platform::dispatch
