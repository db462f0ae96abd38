#pragma once

namespace rtc {

// What a Thread waits on between tasks: sockets, and a wake-up for new work.
class SocketServer {
 public:
  static constexpr int kForever = -1;

  virtual ~SocketServer() = default;
  // Waits up to `max_wait_ms` (kForever: until woken), dispatching I/O when
  // `process_io`. Returns false on an unrecoverable error.
  virtual bool Wait(int max_wait_ms, bool process_io) = 0;
  // Makes a current or the next Wait return. Any thread.
  virtual void WakeUp() = 0;
};

}  // namespace rtc
