#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

struct event;
struct event_base;

namespace mirel::rtc {

// Wake-up of a task queue: a connected pair of non-blocking local stream sockets. Writes go to
// fds[0], the loop reads fds[1].
struct EfdSocketpair {
  int fds[2] = {-1, -1};
  bool open();
  void close();
};

// A task queue whose tasks run on the thread of the libevent loop that owns `base`, strictly in push
// order and never under the mutex. Pushes may come from any thread.
class async_queue {
 public:
  using Task = std::function<void()>;

  explicit async_queue(event_base* base);
  ~async_queue();
  async_queue(const async_queue&) = delete;
  async_queue& operator=(const async_queue&) = delete;

  // 0 queued and woken; -1 closed (not queued); -9 no wake-up pair, -5 wake-up write failed (both
  // leave the task queued for the next wake-up).
  int push(Task task);
  int set_priority(int priority);
  void set_limit(size_t n) { limit_ = n; }
  void clear();
  void close();
  bool closed() const { return closed_.load(); }
  static long long now_ms();

 private:
  static void event_callback(int fd, short events, void* arg);
  void run_batch();

  EfdSocketpair pair_;
  event* read_event_ = nullptr;
  std::atomic<bool> closed_{true};
  std::mutex mutex_;
  std::deque<Task> tasks_;
  size_t limit_ = 0;
};

}  // namespace mirel::rtc
