#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::dispatch {

// Process-wide pool of threads that run queue drains. It grows whenever every thread is busy
// (a block may wait on another queue), and idle threads leave after a while.
class WorkerPool {
 public:
  static WorkerPool& Instance();

  void Submit(std::function<void()> work);

 private:
  WorkerPool() = default;
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  int threads_ = 0;
  int idle_ = 0;
};

}  // namespace platform::dispatch
