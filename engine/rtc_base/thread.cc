/*
 * Runs posted tasks and socket events on one loop. Posting puts a task in queue_ or delayed_ under
 * mutex_ and then wakes the socket server, where an idle ProcessMessages sleeps. The loop moves
 * due delayed tasks into queue_, takes one task per round and runs it with the lock released, so a
 * task may itself post. Quit makes the loop return, and Stop also joins and empties both queues.
 */
#include "engine/rtc_base/thread.h"

#include <pthread.h>

#include "engine/rtc_base/time_utils.h"

namespace rtc {
namespace {

thread_local Thread* g_current = nullptr;

int64_t NowMs() { return SystemTimeNanos() / kNumNanosecsPerMillisec; }

// Sets Thread::Current() for a scope, restoring the previous value.
class CurrentSetter {
 public:
  explicit CurrentSetter(Thread* t) : previous_(g_current) { g_current = t; }
  ~CurrentSetter() { g_current = previous_; }

 private:
  Thread* previous_;
};

// Socket events get a turn at least this often while tasks keep coming.
constexpr int kTasksBetweenIoPolls = 16;

}  // namespace

Thread::Thread(std::unique_ptr<SocketServer> socket_server)
    : socket_server_(std::move(socket_server)) {
  physical_ = dynamic_cast<PhysicalSocketServer*>(socket_server_.get());
}

std::unique_ptr<Thread> Thread::CreateWithSocketServer() {
  return std::make_unique<Thread>(std::make_unique<PhysicalSocketServer>());
}

Thread::~Thread() { Stop(); }

Thread* Thread::Current() { return g_current; }

bool Thread::Start() {
  if (thread_.joinable()) return false;
  // Clears the flag left by an earlier Stop or Quit; otherwise the new loop would return at once.
  Restart();
  thread_ = std::thread([this] {
    // Linux allows 16 bytes for a thread name with its terminator, and a longer one is refused,
    // hence the cut to 15.
    if (!name_.empty()) pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    ProcessMessages(SocketServer::kForever);
  });
  return true;
}

void Thread::Stop() {
  // A thread joining itself would never finish. Without an OS thread of its own, as when wrapping
  // the main thread, the call may come from inside the loop.
  RTC_CHECK(!IsCurrent() || !thread_.joinable());
  Quit();
  if (thread_.joinable()) thread_.join();
  std::deque<Task> dropped;
  decltype(delayed_) dropped_delayed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(queue_);
    dropped_delayed.swap(delayed_);
  }
  // Destroyed outside the lock: a task's captures may post again.
}

void Thread::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  socket_server_->WakeUp();
}

bool Thread::IsQuitting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quitting_;
}

void Thread::Restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  quitting_ = false;
}

void Thread::PostTask(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quitting_) return;
    queue_.push_back(std::move(task));
  }
  socket_server_->WakeUp();
}

void Thread::PostDelayedTask(Task task, int64_t delay_ms) {
  if (delay_ms <= 0) {
    PostTask(std::move(task));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quitting_) return;
    // The sequence number orders tasks due in the same millisecond by posting order.
    delayed_.push(DelayedTask{NowMs() + delay_ms, next_seq_++, std::move(task)});
  }
  // The new task may be due before the one the loop is sleeping for, so the wait has to be worked
  // out again.
  socket_server_->WakeUp();
}

void Thread::BlockingCallImpl(Task task) {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  // Signals when the posted task is gone, whether it ran or was dropped by
  // Stop: the caller never waits for a task that will not come.
  struct Signal {
    explicit Signal(std::shared_ptr<State> s) : state(std::move(s)) {}
    std::shared_ptr<State> state;
    ~Signal() {
      std::lock_guard<std::mutex> lock(state->m);
      state->done = true;
      state->cv.notify_all();
    }
  };
  auto state = std::make_shared<State>();
  bool ran = false;
  // The references to the caller's stack stay valid because the caller waits until Signal is
  // destroyed. Signal sits in a shared_ptr since std::function needs copyable captures. If
  // PostTask drops the task, Signal dies with it and the wait below ends with ran still false.
  PostTask([signal = std::make_shared<Signal>(state), &task, &ran] {
    task();
    ran = true;
  });
  std::unique_lock<std::mutex> lock(state->m);
  state->cv.wait(lock, [&] { return state->done; });
  // A blocking call to a thread that is not running.
  if (!ran) FatalCheck(__FILE__, __LINE__, "BlockingCall on a thread that is not running");
}

bool Thread::ProcessMessages(int cms) {
  const int64_t end = cms == SocketServer::kForever ? -1 : NowMs() + cms;
  CurrentSetter current(this);
  int since_poll = 0;
  for (;;) {
    Task task;
    int wait_ms = SocketServer::kForever;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quitting_) return false;
      const int64_t now = NowMs();
      while (!delayed_.empty() && delayed_.top().run_at_ms <= now) {
        // top() is const, so the move relies on task being mutable; the ordering keys stay intact
        // for pop(). Due tasks go behind those already queued.
        queue_.push_back(std::move(delayed_.top().task));
        delayed_.pop();
      }
      if (!queue_.empty()) {
        task = std::move(queue_.front());
        queue_.pop_front();
      } else if (!delayed_.empty()) {
        wait_ms = static_cast<int>(delayed_.top().run_at_ms - now);
      }
    }
    if (task) {
      task();
      // Destroys the captures before the poll below, which releases a BlockingCall caller without
      // further delay.
      task = nullptr;
      if (++since_poll >= kTasksBetweenIoPolls) {
        since_poll = 0;
        socket_server_->Wait(0, true);
      }
      // Checked after each task, so a steady stream of posts cannot hold a timed call past its end
      // by more than the running task.
      if (end >= 0 && NowMs() >= end) return true;
      continue;
    }
    since_poll = 0;
    if (end >= 0) {
      int64_t remaining = end - NowMs();
      if (remaining <= 0) return true;
      if (wait_ms == SocketServer::kForever || wait_ms > remaining)
        wait_ms = static_cast<int>(remaining);
    }
    if (!socket_server_->Wait(wait_ms, true)) return true;
  }
}

}  // namespace rtc
