#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::media {

// The private thread of one codec session: runs posted jobs in order; the session's output
// callbacks fire on it. Stop() finishes the queued jobs, then joins.
class CodecWorker {
 public:
  explicit CodecWorker(const char* name);
  ~CodecWorker();

  void Post(std::function<void()> job);
  // Blocks until every job posted before the call has run. Must not be called from the worker.
  void Flush();
  void Stop();
  bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  size_t posted_ = 0;
  size_t done_ = 0;
  std::thread thread_;
};

}  // namespace platform::media
