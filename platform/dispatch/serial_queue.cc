#include "platform/dispatch/serial_queue.h"

#include "platform/dispatch/worker_pool.h"

namespace platform::dispatch {
namespace {
// Blocks run per drain before the thread goes back to the pool, so that queues share threads
// fairly.
constexpr int kDrainBatch = 64;
}  // namespace

void SerialQueue::Enqueue(Block block, bool /*barrier*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.push_back(std::move(block));
  if (draining_) return;
  draining_ = true;
  std::shared_ptr<DispatchQueue> self = shared_from_this();
  WorkerPool::Instance().Submit([self] { static_cast<SerialQueue*>(self.get())->Drain(); });
}

void SerialQueue::Drain() {
  for (int i = 0; i < kDrainBatch; ++i) {
    Block block;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (blocks_.empty()) {
        draining_ = false;
        return;
      }
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    Invoke(block);
  }
  std::shared_ptr<DispatchQueue> self = shared_from_this();
  WorkerPool::Instance().Submit([self] { static_cast<SerialQueue*>(self.get())->Drain(); });
}

}  // namespace platform::dispatch
