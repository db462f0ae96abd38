#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace cricket {

// One KCP conversation as the data-channel transport's KCP mode uses it (reliable ordered messages
// over the transport's datagram path). The engine has no KCP core of its own: the process installs a
// factory backed by its one KCP implementation (ikcp semantics and return codes). Used on one thread.
class KcpSession {
 public:
  // A datagram to send; returns 0, or non-zero when it could not be sent.
  using Output = std::function<int(const uint8_t* data, int size)>;

  virtual ~KcpSession() = default;
  virtual int Input(const uint8_t* data, size_t size) = 0;
  // 0, or negative when KCP refuses the message.
  virtual int Send(const uint8_t* data, int size) = 0;
  virtual int Recv(uint8_t* buffer, int capacity) = 0;
  virtual int PeekSize() const = 0;
  virtual void Flush() = 0;
  virtual void Update(uint32_t now_ms) = 0;
  virtual void SetNoDelay(int nodelay, int interval_ms, int resend, int no_congestion_control) = 0;
  virtual void SetWindowSize(int send_window, int receive_window) = 0;
  virtual void SetMtu(int mtu) = 0;
};

using KcpSessionFactory = std::function<std::unique_ptr<KcpSession>(uint32_t conv, KcpSession::Output output)>;

// Process-wide; any thread. Without a factory no KCP session can be created.
void SetKcpSessionFactory(KcpSessionFactory factory);
std::unique_ptr<KcpSession> CreateKcpSession(uint32_t conv, KcpSession::Output output);

}  // namespace cricket
