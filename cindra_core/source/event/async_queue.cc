/*
 * Hands tasks from any thread to a libevent loop. push appends the task under the mutex and then
 * sends one byte through the socket pair; the loop sees the byte, and event_callback drains it and
 * runs the queued tasks. The task has to be queued before the byte is sent, or the loop could wake
 * to an empty queue.
 */
#include "cindra_core/source/event/async_queue.h"

#include <event2/event.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cindra_core/source/log/cindra_log.h"

namespace mirel::rtc {

bool EfdSocketpair::open() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
  for (int fd : sv) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fds[0] = sv[0];
  fds[1] = sv[1];
  return true;
}

void EfdSocketpair::close() {
  for (int& fd : fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// closed_ starts out true and is cleared last, so a constructor that returns early leaves a queue
// that refuses pushes.
async_queue::async_queue(event_base* base) {
  if (!pair_.open()) {
    cindra_log(CINDRA_LOG_NOTICE, " Failed to create an event fd: %s", strerror(errno));
    return;
  }
  if (!base) return;
  read_event_ = event_new(base, pair_.fds[1], EV_READ | EV_PERSIST, &async_queue::event_callback, this);
  if (!read_event_) return;
  if (event_add(read_event_, nullptr) != 0) return;
  closed_ = false;
  cindra_log(CINDRA_LOG_INFO, "async_queue created: %p", static_cast<void*>(this));
}

async_queue::~async_queue() {
  // The event goes before the sockets, as libevent must not watch a closed descriptor.
  if (read_event_) event_free(read_event_);  // waits for a running callback
  pair_.close();
}

int async_queue::push(Task task) {
  if (closed_) {
    cindra_log(CINDRA_LOG_NOTICE, " You should not push an element after this queue was closed!");
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // At the limit the oldest task gives way to the new one; 0 means no limit.
    if (limit_ && tasks_.size() > limit_) tasks_.pop_front();
    tasks_.push_back(std::move(task));
  }
  if (pair_.fds[0] < 0) return -9;
  char one = 1;
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a SIGPIPE into an error return.
    n = ::send(pair_.fds[0], &one, 1, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n != 1) {
    cindra_log(CINDRA_LOG_NOTICE, " Failed to write an increment into the event fd, socket error = %s (%d)",
               strerror(errno), errno);
    return -5;
  }
  return 0;
}

int async_queue::set_priority(int priority) {
  return read_event_ ? event_priority_set(read_event_, priority) : -1;
}

void async_queue::clear() {
  // Declared before the lock, so the tasks are destroyed after it is released and their
  // destructors may use the queue.
  std::deque<Task> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(tasks_);
}

void async_queue::close() {
  size_t n;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    n = tasks_.size();
  }
  if (n) cindra_log(CINDRA_LOG_NOTICE, " You should close this queue after taking all the elements!");
  // Refuses new pushes only; tasks already queued can still run.
  closed_ = true;
}

long long async_queue::now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void async_queue::event_callback(int fd, short, void* arg) {
  // One read takes up to 64 wake-ups. After 100 pushes, 36 bytes may remain and simply fire the
  // event again.
  char buf[64];
  (void)::recv(fd, buf, sizeof buf, 0);
  static_cast<async_queue*>(arg)->run_batch();
}

void async_queue::run_batch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!tasks_.empty()) {
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    // Unlocked while the task runs, so it may push; what it pushes runs in this same batch.
    lock.unlock();
    if (task) task();
    lock.lock();
  }
}

}  // namespace mirel::rtc
