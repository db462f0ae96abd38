/*
 * Runs posted tasks one at a time on a dedicated thread, taken from a map ordered by due time.
 * Queue and thread share an Impl, so the thread can finish even after the TaskQueue object is
 * gone. Repeating tasks are built on top: each run posts the next one, and the queue holds just a
 * weak reference to their state. SafeTask wraps a closure with a check made when it runs.
 */
#include "engine/modules/audio_device/task_queue.h"

#include <chrono>
#include <pthread.h>

namespace webrtc {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Set by Run on its own thread, which lets IsCurrent compare pointers without a lock.
thread_local const TaskQueue* current_queue = nullptr;

}  // namespace

struct TaskQueue::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  bool quit = false;
  // Breaks ties between tasks due in the same millisecond, so they run in posting order and no key
  // repeats.
  uint64_t seq = 0;
  // (due time in ms of the steady clock, sequence) -> task
  std::map<std::pair<int64_t, uint64_t>, Task> tasks;
  const TaskQueue* owner = nullptr;
  std::string name;
};

TaskQueue::TaskQueue(std::string name) : name_(std::move(name)), impl_(std::make_shared<Impl>()) {
  // The owner and name must be in place before the thread starts, because Run reads them without
  // the lock.
  impl_->owner = this;
  impl_->name = name_;
  std::thread(&TaskQueue::Run, impl_).swap(thread_holder());
}

TaskQueue::~TaskQueue() {
  std::map<std::pair<int64_t, uint64_t>, Task> dropped;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->quit = true;
    dropped.swap(impl_->tasks);
  }
  impl_->cv.notify_all();
  std::thread& t = thread_holder();
  // A thread cannot join itself, so destruction from one of the queue's own tasks detaches it.
  if (IsCurrent()) {
    t.detach();
  } else if (t.joinable()) {
    t.join();
  }
  dropped.clear();  // dropped tasks may hold references; release them outside the lock
}

bool TaskQueue::IsCurrent() const { return current_queue == this; }

void TaskQueue::PostTask(Task task) { PostDelayedTask(std::move(task), 0); }

void TaskQueue::PostDelayedTask(Task task, int64_t delay_ms) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // After shutdown has begun a task is discarded without running.
    if (impl_->quit) return;
    impl_->tasks.emplace(std::make_pair(NowMs() + std::max<int64_t>(0, delay_ms), impl_->seq++),
                         std::move(task));
  }
  // Wakes the thread even if it sleeps towards a later task, as the new one may be due first.
  impl_->cv.notify_all();
}

void TaskQueue::Run(std::shared_ptr<Impl> impl) {
  // Linux limits thread names to 15 characters plus the terminator and rejects longer ones.
  pthread_setname_np(pthread_self(), impl->name.substr(0, 15).c_str());
  current_queue = impl->owner;
  std::unique_lock<std::mutex> lock(impl->mutex);
  while (!impl->quit) {
    if (impl->tasks.empty()) {
      impl->cv.wait(lock);
      continue;
    }
    auto it = impl->tasks.begin();
    int64_t now = NowMs();
    if (it->first.first > now) {
      // The loop looks at the map again after waking, which covers early wakeups, earlier tasks
      // and quit.
      impl->cv.wait_for(lock, std::chrono::milliseconds(it->first.first - now));
      continue;
    }
    Task task = std::move(it->second);
    impl->tasks.erase(it);
    // Tasks run unlocked so that they can post to this queue.
    lock.unlock();
    task();
    // Destroys the captures before relocking, since their destructors may post here and the mutex
    // is not recursive.
    task = nullptr;
    lock.lock();
  }
  current_queue = nullptr;
}

struct RepeatingTaskHandle::State {
  // Recursive: the closure may stop its own handle.
  std::recursive_mutex mutex;
  bool running = true;
  std::function<int64_t()> closure;
  TaskQueue* queue = nullptr;
};

RepeatingTaskHandle RepeatingTaskHandle::DelayedStart(TaskQueue* queue, int64_t first_delay_ms,
                                                      std::function<int64_t()> closure) {
  RepeatingTaskHandle handle;
  handle.state_ = std::make_shared<State>();
  handle.state_->closure = std::move(closure);
  handle.state_->queue = queue;
  // Each run holds the state only while it runs; a stopped handle ends the chain.
  struct Runner {
    static void Post(std::shared_ptr<State> s, int64_t delay) {
      // Weak, so a queued run does not keep the state alive: once the last handle is gone, the run
      // finds nothing and the chain ends.
      std::weak_ptr<State> w = s;
      s->queue->PostDelayedTask([w] {
        auto st = w.lock();
        if (!st) return;
        std::lock_guard<std::recursive_mutex> lock(st->mutex);
        if (!st->running) return;
        int64_t next = st->closure();
        // A negative delay from the closure ends the repetition; 0 posts the next run at once.
        if (next < 0) {
          st->running = false;
          return;
        }
        // Checked again because the closure may have stopped its own handle.
        if (st->running) Post(st, next);
      }, delay);
    }
  };
  Runner::Post(handle.state_, first_delay_ms);
  return handle;
}

// Called from another thread, this waits for a run in progress, so the caller must not hold a lock
// that the closure needs.
void RepeatingTaskHandle::Stop() {
  if (!state_) return;
  {
    std::lock_guard<std::recursive_mutex> lock(state_->mutex);
    state_->running = false;
  }
  state_.reset();
}

bool RepeatingTaskHandle::Running() const {
  if (!state_) return false;
  std::lock_guard<std::recursive_mutex> lock(state_->mutex);
  return state_->running;
}

std::function<void()> SafeTask(std::shared_ptr<PendingTaskSafetyFlag> flag, std::function<void()> task) {
  return [flag = std::move(flag), task = std::move(task)] {
    // The flag is read once, just before the task; a task already past this check runs to its end.
    if (flag->alive()) task();
  };
}

}  // namespace webrtc
