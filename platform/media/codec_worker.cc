/*
 * Runs posted jobs one after another on a thread of its own. Post and Run share the queue under
 * mutex_, and the counters posted_ and done_ let Flush wait for the jobs posted so far without
 * waiting for later ones.
 */
#include "platform/media/codec_worker.h"

#include <pthread.h>

#include <string>

namespace platform::media {

CodecWorker::CodecWorker(const char* name) {
  std::string thread_name(name);
  thread_ = std::thread([this, thread_name] {
    // Linux thread names hold 15 characters plus the terminator; a longer name would be rejected.
    pthread_setname_np(pthread_self(), thread_name.substr(0, 15).c_str());
    Run();
  });
}

CodecWorker::~CodecWorker() { Stop(); }

void CodecWorker::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A job posted after Stop is dropped silently and not counted, so Flush does not wait for it.
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  ++posted_;
  cv_.notify_all();
}

void CodecWorker::Flush() {
  if (IsCurrent()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t target = posted_;
  cv_.wait(lock, [&] { return done_ >= target || !thread_.joinable(); });
}

void CodecWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable() && !IsCurrent()) thread_.join();
  // A thread cannot join itself, so a Stop from within a job detaches instead.
  if (thread_.joinable() && IsCurrent()) thread_.detach();
}

void CodecWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    // Reached with an empty queue only when stopping, so jobs already queued still run.
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Released during the job, so the job can post further work.
    lock.unlock();
    job();
    lock.lock();
    ++done_;
    cv_.notify_all();
  }
}

}  // namespace platform::media
