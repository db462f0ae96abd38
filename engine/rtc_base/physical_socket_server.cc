/*
 * Waits on many descriptors with one epoll instance and hands their events to the registered
 * dispatchers. Each registration gets a number that travels through epoll and is looked up again
 * before delivery, so the two maps must change together under the mutex. WakeUp writes to an
 * eventfd registered in the same epoll set, which ends a Wait on another thread.
 */
#include "engine/rtc_base/physical_socket_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "engine/rtc_base/checks.h"
#include "engine/rtc_base/logging.h"

namespace rtc {
namespace {
// Reserved for the eventfd; dispatcher keys start at 1 and count up, so they don't collide with
// it.
constexpr uint64_t kWakeupKey = 0;
constexpr int kMaxEvents = 64;
}  // namespace

PhysicalSocketServer::PhysicalSocketServer() {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  RTC_CHECK(epoll_fd_ >= 0);
  // Non-blocking matters: Wait reads until the read fails, and a blocking descriptor would hang
  // there once the counter is zero.
  wakeup_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  RTC_CHECK(wakeup_fd_ >= 0);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeupKey;
  RTC_CHECK(epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wakeup_fd_, &ev) == 0);
}

PhysicalSocketServer::~PhysicalSocketServer() {
  close(wakeup_fd_);
  close(epoll_fd_);
}

bool PhysicalSocketServer::Add(Dispatcher* dispatcher, uint32_t events) {
  // Held across epoll_ctl and both map writes, so a Wait that gets the event at once cannot look
  // up the key before it is stored.
  std::lock_guard<std::mutex> lock(mutex_);
  if (keys_.count(dispatcher)) return false;
  uint64_t key = next_key_++;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = key;
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, dispatcher->GetDescriptor(), &ev) != 0) {
    RTC_LOG(LS_ERROR) << "epoll_ctl add failed, errno " << errno;
    return false;
  }
  keys_[dispatcher] = key;
  by_key_[key] = dispatcher;
  return true;
}

bool PhysicalSocketServer::Update(Dispatcher* dispatcher, uint32_t events) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = keys_.find(dispatcher);
  if (it == keys_.end()) return false;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = it->second;
  return epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, dispatcher->GetDescriptor(), &ev) == 0;
}

void PhysicalSocketServer::Remove(Dispatcher* dispatcher) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = keys_.find(dispatcher);
  if (it == keys_.end()) return;
  // The descriptor must still be the registered one here, so a dispatcher is removed before it
  // closes its descriptor.
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, dispatcher->GetDescriptor(), nullptr);
  by_key_.erase(it->second);
  keys_.erase(it);
}

bool PhysicalSocketServer::Wait(int max_wait_ms, bool process_io) {
  epoll_event events[kMaxEvents];
  int n = epoll_wait(epoll_fd_, events, kMaxEvents, max_wait_ms < 0 ? -1 : max_wait_ms);
  // A signal counts as an ordinary early return with nothing dispatched; other errors give false.
  if (n < 0) return errno == EINTR;
  for (int i = 0; i < n; ++i) {
    uint64_t key = events[i].data.u64;
    if (key == kWakeupKey) {
      uint64_t count;
      while (read(wakeup_fd_, &count, sizeof(count)) > 0) {
      }
      continue;
    }
    if (!process_io) continue;
    Dispatcher* d = nullptr;
    {
      // Locked for the lookup only: OnEvent may call Remove, which takes this same non-recursive
      // mutex and would deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = by_key_.find(key);
      if (it != by_key_.end()) d = it->second;
    }
    if (d) d->OnEvent(events[i].events);
  }
  return true;
}

void PhysicalSocketServer::WakeUp() {
  uint64_t one = 1;
  ssize_t r = write(wakeup_fd_, &one, sizeof(one));
  (void)r;  // a full counter already means "woken"
}

}  // namespace rtc
