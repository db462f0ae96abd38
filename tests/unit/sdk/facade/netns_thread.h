#pragma once

#include <sched.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace facade_test {

// A thread that lives in a network namespace of its own (only a loopback link, brought up).
// Everything it runs, including the commands it starts, sees that namespace only, so links can
// be added and removed without touching the machine's network. Needs root.
class NetnsThread {
 public:
  NetnsThread() {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
      bool ok = unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
      ready.set_value(ok);
      Loop();
    });
    ok_ = started.get();
  }
  ~NetnsThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  bool ok() const { return ok_; }

  template <typename F>
  auto Run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.emplace_back([&task] { task(); });
    }
    cv_.notify_all();
    return result.get();
  }

  // An `ip` command inside the namespace; whether it succeeded.
  bool Ip(const std::string& args) {
    return Run([args] { return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0; });
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::thread thread_;
  bool ok_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
};

}  // namespace facade_test
