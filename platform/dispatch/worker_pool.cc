#include "platform/dispatch/worker_pool.h"

#include <chrono>
#include <thread>

namespace platform::dispatch {
namespace {
constexpr auto kIdleExit = std::chrono::seconds(10);
// Past this, work waits for a free thread (blocks that all wait on each other would dead-lock).
constexpr int kMaxThreads = 256;
}  // namespace

WorkerPool& WorkerPool::Instance() {
  // Never destroyed: detached workers may still be waiting at process exit.
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

void WorkerPool::Submit(std::function<void()> work) {
  std::unique_lock<std::mutex> lock(mutex_);
  work_.push_back(std::move(work));
  if (idle_ >= static_cast<int>(work_.size()) || threads_ >= kMaxThreads) {
    wake_.notify_one();
    return;
  }
  ++threads_;
  lock.unlock();
  std::thread([this] { Run(); }).detach();
}

void WorkerPool::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (work_.empty()) {
      ++idle_;
      bool got = wake_.wait_for(lock, kIdleExit, [this] { return !work_.empty(); });
      --idle_;
      if (!got) {
        --threads_;
        return;
      }
    }
    std::function<void()> work = std::move(work_.front());
    work_.pop_front();
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
  }
}

}  // namespace platform::dispatch
