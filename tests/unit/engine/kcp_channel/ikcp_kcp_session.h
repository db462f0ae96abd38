/*
 * Implements the engine's KcpSession interface by forwarding each call to one ikcp control block.
 * Packets travel the other way through a C callback that finds its object by the user pointer, and
 * Install makes the engine's factory create these sessions.
 */
#pragma once

#include <memory>

#include "cindra_core/depends/kcp/ikcp.h"
#include "engine/media/sctp/kcp_session.h"

namespace cricket::kcp_test {

// The engine's KCP session over our one KCP core, as the process that links both installs it.
class IkcpKcpSession : public KcpSession {
 public:
  // The control block keeps this as its user pointer, so the object must stay at one address for
  // its whole life.
  IkcpKcpSession(uint32_t conv, Output output) : output_(std::move(output)), kcp_(ikcp_create(conv, this)) {
    // Captures nothing, as it has to convert to a plain C function pointer.
    ikcp_setoutput(kcp_, [](const char* buf, int len, ikcpcb*, void* user) {
      return static_cast<IkcpKcpSession*>(user)->output_(reinterpret_cast<const uint8_t*>(buf), len);
    });
  }
  ~IkcpKcpSession() override { ikcp_release(kcp_); }

  int Input(const uint8_t* d, size_t n) override {
    return ikcp_input(kcp_, reinterpret_cast<const char*>(d), static_cast<long>(n));
  }
  int Send(const uint8_t* d, int n) override { return ikcp_send(kcp_, reinterpret_cast<const char*>(d), n); }
  // Negative when no complete message is waiting or when cap is too small for it.
  int Recv(uint8_t* b, int cap) override { return ikcp_recv(kcp_, reinterpret_cast<char*>(b), cap); }
  int PeekSize() const override { return ikcp_peeksize(kcp_); }
  // Does nothing in ikcp until Update has run once.
  void Flush() override { ikcp_flush(kcp_); }
  void Update(uint32_t now) override { ikcp_update(kcp_, now); }
  void SetNoDelay(int nd, int interval, int resend, int nc) override { ikcp_nodelay(kcp_, nd, interval, resend, nc); }
  void SetWindowSize(int s, int r) override { ikcp_wndsize(kcp_, s, r); }
  void SetMtu(int mtu) override { ikcp_setmtu(kcp_, mtu); }

  static void Install() {
    SetKcpSessionFactory([](uint32_t conv, Output out) -> std::unique_ptr<KcpSession> {
      return std::make_unique<IkcpKcpSession>(conv, std::move(out));
    });
  }

 private:
  Output output_;
  // Owned here: created in the constructor and released in the destructor.
  ikcpcb* kcp_;
};

}  // namespace cricket::kcp_test
