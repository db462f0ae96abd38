#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/rtc_base/checks.h"
#include "engine/rtc_base/physical_socket_server.h"
#include "engine/rtc_base/socket_server.h"

namespace rtc {

// A thread with a task queue and a socket server: the engine's signaling,
// worker and network threads are each one of these. Tasks run in the order
// they were posted (delayed tasks by due time, then order); socket events are
// dispatched between tasks. Delayed tasks use the monotonic system clock,
// not the test clock.
class Thread {
 public:
  using Task = std::function<void()>;

  explicit Thread(std::unique_ptr<SocketServer> socket_server);
  // A thread whose socket server is a PhysicalSocketServer.
  static std::unique_ptr<Thread> CreateWithSocketServer();
  static std::unique_ptr<Thread> Create() { return CreateWithSocketServer(); }
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // The Thread running on the calling OS thread (while it runs tasks), or null.
  static Thread* Current();
  bool IsCurrent() const { return Current() == this; }

  void SetName(const std::string& name) { name_ = name; }
  const std::string& name() const { return name_; }

  // Starts the OS thread and its loop. False if already started.
  bool Start();
  // Quits, joins, and drops the tasks still queued. Not from the thread itself.
  void Stop();
  // Makes the loop return; queued tasks are kept until Stop or Restart.
  void Quit();
  bool IsQuitting() const;
  void Restart();

  SocketServer* socketserver() { return socket_server_.get(); }
  // The epoll socket server, or null when this thread has another kind.
  PhysicalSocketServer* physical_socketserver() { return physical_; }

  // Any thread. Tasks posted after Quit are dropped.
  void PostTask(Task task);
  void PostDelayedTask(Task task, int64_t delay_ms);

  // Runs `f` on this thread and waits for its result. Runs inline when called
  // from this thread. The thread must be running.
  template <typename F>
  auto BlockingCall(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (IsCurrent()) return f();
    if constexpr (std::is_void_v<R>) {
      BlockingCallImpl([&f] { f(); });
    } else {
      std::optional<R> result;
      BlockingCallImpl([&f, &result] { result.emplace(f()); });
      return std::move(*result);
    }
  }
  template <typename R, typename F>
  R Invoke(F&& f) {
    return BlockingCall(std::forward<F>(f));
  }

  // Runs the loop on the calling OS thread for `cms` ms (kForever: until
  // Quit). Returns false when it ended because of Quit. For tests and for a
  // thread that wraps the main thread.
  bool ProcessMessages(int cms);

 private:
  struct DelayedTask {
    int64_t run_at_ms;
    uint64_t seq;
    mutable Task task;
    bool operator>(const DelayedTask& o) const {
      return run_at_ms != o.run_at_ms ? run_at_ms > o.run_at_ms : seq > o.seq;
    }
  };

  void BlockingCallImpl(Task task);

  std::string name_;
  std::unique_ptr<SocketServer> socket_server_;
  PhysicalSocketServer* physical_ = nullptr;
  std::thread thread_;

  mutable std::mutex mutex_;
  bool quitting_ = false;
  uint64_t next_seq_ = 0;
  std::deque<Task> queue_;
  std::priority_queue<DelayedTask, std::vector<DelayedTask>, std::greater<DelayedTask>> delayed_;
};

}  // namespace rtc
