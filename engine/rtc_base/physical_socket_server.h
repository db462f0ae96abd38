#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "engine/rtc_base/socket_server.h"

namespace rtc {

// Something with a descriptor that wants epoll events.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  virtual int GetDescriptor() const = 0;
  // `events` are EPOLLIN/EPOLLOUT/EPOLLERR/EPOLLHUP bits. Fires on the thread
  // that runs Wait; the dispatcher may remove itself (or others) from inside.
  virtual void OnEvent(uint32_t events) = 0;
};

// A SocketServer on epoll, woken through an eventfd. Add/Remove may be
// called from any thread, but a dispatcher must not be destroyed while Wait
// may be dispatching to it: remove and destroy it on the waiting thread.
class PhysicalSocketServer : public SocketServer {
 public:
  PhysicalSocketServer();
  ~PhysicalSocketServer() override;
  PhysicalSocketServer(const PhysicalSocketServer&) = delete;
  PhysicalSocketServer& operator=(const PhysicalSocketServer&) = delete;

  bool Add(Dispatcher* dispatcher, uint32_t events);
  bool Update(Dispatcher* dispatcher, uint32_t events);
  void Remove(Dispatcher* dispatcher);

  bool Wait(int max_wait_ms, bool process_io) override;
  void WakeUp() override;

 private:
  int epoll_fd_ = -1;
  int wakeup_fd_ = -1;
  std::mutex mutex_;
  // Keys instead of pointers in epoll data: an event for a dispatcher removed
  // earlier in the same batch finds no entry and is dropped.
  uint64_t next_key_ = 1;
  std::map<uint64_t, Dispatcher*> by_key_;
  std::map<Dispatcher*, uint64_t> keys_;
};

}  // namespace rtc
