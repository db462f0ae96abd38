#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/rtc_base/physical_socket_server.h"
#include "engine/rtc_base/socket_address.h"

namespace rtc {

// A non-blocking UDP socket registered with a PhysicalSocketServer. It lives
// on the thread that runs that server: create, use and destroy it there. The
// read callback fires on that thread and may send or close other sockets,
// but must not destroy this one.
class AsyncUDPSocket : private Dispatcher {
 public:
  using ReadCallback = std::function<void(AsyncUDPSocket* socket, const char* data, size_t len,
                                          const SocketAddress& from, int64_t packet_time_us)>;

  // Binds to `bind_address` (port 0: any free port). Null on failure.
  static std::unique_ptr<AsyncUDPSocket> Create(PhysicalSocketServer* server,
                                                const SocketAddress& bind_address);
  ~AsyncUDPSocket() override;
  AsyncUDPSocket(const AsyncUDPSocket&) = delete;
  AsyncUDPSocket& operator=(const AsyncUDPSocket&) = delete;

  SocketAddress GetLocalAddress() const { return local_; }
  // Bytes sent, or -1 with GetError() set (EWOULDBLOCK when the buffer is full).
  int SendTo(const void* data, size_t len, const SocketAddress& to);
  int GetError() const { return error_; }
  void SetReadCallback(ReadCallback cb) { read_callback_ = std::move(cb); }
  // Fires once the socket can send again after a send failed with EWOULDBLOCK.
  void SetReadyToSendCallback(std::function<void(AsyncUDPSocket*)> cb) {
    ready_to_send_callback_ = std::move(cb);
  }

 private:
  AsyncUDPSocket(PhysicalSocketServer* server, int fd, const SocketAddress& local);
  int GetDescriptor() const override { return fd_; }
  void OnEvent(uint32_t events) override;

  PhysicalSocketServer* server_;
  int fd_;
  SocketAddress local_;
  int error_ = 0;
  bool waiting_for_write_ = false;
  ReadCallback read_callback_;
  std::function<void(AsyncUDPSocket*)> ready_to_send_callback_;
};

}  // namespace rtc
