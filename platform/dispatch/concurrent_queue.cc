/*
 * Runs blocks on pool workers, with running_ counting those submitted, including ones that have
 * not started yet. Enqueue adds a block and starts workers for what may run; each worker then
 * takes items from the front until none is left or a barrier must wait. All state is guarded by
 * mutex_, which is released while a block runs.
 */
#include "platform/dispatch/concurrent_queue.h"

#include "platform/dispatch/worker_pool.h"

namespace platform::dispatch {

void ConcurrentQueue::Enqueue(Block block, bool barrier) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.push_back(Item{std::move(block), barrier});
  StartWorkers();
}

void ConcurrentQueue::StartWorkers() {
  if (barrier_running_ || running_ >= width_) return;
  int ready = 0;
  // Counts the plain blocks ahead of the first barrier, up to the free width: width 4 with 1
  // running and 5 waiting starts 3.
  for (const Item& item : items_) {
    if (item.barrier) {
      if (ready == 0 && running_ == 0) ready = 1;
      break;
    }
    if (++ready + running_ >= width_) break;
  }
  // Each submitted task holds a reference, so the queue outlives its workers.
  std::shared_ptr<DispatchQueue> self = shared_from_this();
  for (int i = 0; i < ready && running_ < width_; ++i) {
    ++running_;
    WorkerPool::Instance().Submit([self] { static_cast<ConcurrentQueue*>(self.get())->Work(); });
  }
}

void ConcurrentQueue::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!items_.empty()) {
    bool barrier = items_.front().barrier;
    if (barrier && running_ != 1) break;  // others still run: the last one out runs it
    Item item = std::move(items_.front());
    items_.pop_front();
    if (barrier) barrier_running_ = true;
    lock.unlock();
    Invoke(item.block);
    lock.lock();
    if (barrier) {
      barrier_running_ = false;
      // Lets plain blocks behind the barrier spread to more workers; this one carries on as well.
      StartWorkers();
    }
  }
  --running_;
  if (running_ == 0 && !items_.empty()) StartWorkers();
}

}  // namespace platform::dispatch
