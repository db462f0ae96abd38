#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace webrtc {

// A named serial task queue with its own thread. Tasks run in posting order (delayed ones at
// their time); tasks still queued at destruction are dropped. Destroyed from one of its own tasks
// (the last owner of an object let go there), it lets the thread finish that task and exit.
class TaskQueue {
 public:
  using Task = std::function<void()>;
  explicit TaskQueue(std::string name);
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  const std::string& name() const { return name_; }
  bool IsCurrent() const;
  void PostTask(Task task);
  void PostDelayedTask(Task task, int64_t delay_ms);

 private:
  struct Impl;
  static void Run(std::shared_ptr<Impl> impl);

  std::thread& thread_holder() { return thread_; }

  const std::string name_;
  std::shared_ptr<Impl> impl_;
  std::thread thread_;  // shared with the thread, which may outlive this object
};

// A task that runs again after the delay it returns, until stopped. Stop may be called from any
// thread, also while the task is running: a run that has begun finishes, no further run starts.
class RepeatingTaskHandle {
 public:
  RepeatingTaskHandle() = default;
  static RepeatingTaskHandle DelayedStart(TaskQueue* queue, int64_t first_delay_ms,
                                          std::function<int64_t()> closure);
  static RepeatingTaskHandle Start(TaskQueue* queue, std::function<int64_t()> closure) {
    return DelayedStart(queue, 0, std::move(closure));
  }
  void Stop();
  bool Running() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Guards tasks posted to a thread: once SetNotAlive ran, wrapped tasks do nothing.
class PendingTaskSafetyFlag {
 public:
  static std::shared_ptr<PendingTaskSafetyFlag> Create() {
    return std::make_shared<PendingTaskSafetyFlag>();
  }
  bool alive() const { return alive_.load(); }
  void SetNotAlive() { alive_.store(false); }

 private:
  std::atomic<bool> alive_{true};
};

std::function<void()> SafeTask(std::shared_ptr<PendingTaskSafetyFlag> flag, std::function<void()> task);

}  // namespace webrtc
