#include "platform/dispatch/concurrent_queue.h"

#include "platform/dispatch/worker_pool.h"

namespace platform::dispatch {

void ConcurrentQueue::Enqueue(Block block, bool barrier) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(Item{std::move(block), barrier});
  StartReady();
}

void ConcurrentQueue::StartReady() {
  while (!items_.empty() && !barrier_running_) {
    bool barrier = items_.front().barrier;
    if (barrier && running_ > 0) return;
    Item item = std::move(items_.front());
    items_.pop_front();
    if (barrier) {
      barrier_running_ = true;
    } else {
      ++running_;
    }
    std::shared_ptr<DispatchQueue> self = shared_from_this();
    WorkerPool::Instance().Submit([self, item = std::move(item)]() mutable {
      auto* queue = static_cast<ConcurrentQueue*>(self.get());
      queue->Invoke(item.block);
      queue->Finished(item.barrier);
    });
    if (barrier) return;
  }
}

void ConcurrentQueue::Finished(bool barrier) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (barrier) {
    barrier_running_ = false;
  } else {
    --running_;
  }
  StartReady();
}

}  // namespace platform::dispatch
