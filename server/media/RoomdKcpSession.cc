/*
 * Puts the ikcp C library behind the engine's KcpSession interface. The installed factory makes
 * one Session per conversation; received bytes go in through Input() and come out of Recv(), while
 * the library hands outgoing packets to the Output given at construction.
 */
#include "server/media/RoomdKcpSession.h"

#include <memory>
#include <utility>

#include "cindra_core/depends/kcp/ikcp.h"

namespace roomd {

namespace {

// One conversation; the transport's network thread is its only user.
class Session final : public cricket::KcpSession {
 public:
  // The library keeps this as its user pointer and passes it to the output callback, so the object
  // must stay at its address.
  Session(uint32_t conv, Output output) : output_(std::move(output)), kcp_(ikcp_create(conv, this)) {
    ikcp_setoutput(kcp_, [](const char* buf, int len, ikcpcb*, void* user) {
      auto* self = static_cast<Session*>(user);
      return self->output_ ? self->output_(reinterpret_cast<const uint8_t*>(buf), len) : -1;
    });
  }
  ~Session() override { ikcp_release(kcp_); }
  // A copy would release the same kcp_ twice, and callbacks would still reach the first object.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int Input(const uint8_t* d, size_t n) override { return ikcp_input(kcp_, reinterpret_cast<const char*>(d), long(n)); }
  int Send(const uint8_t* d, int n) override { return ikcp_send(kcp_, reinterpret_cast<const char*>(d), n); }
  int Recv(uint8_t* out, int room) override { return ikcp_recv(kcp_, reinterpret_cast<char*>(out), room); }
  int PeekSize() const override { return ikcp_peeksize(kcp_); }
  void Flush() override { ikcp_flush(kcp_); }
  void Update(uint32_t now) override { ikcp_update(kcp_, now); }
  void SetNoDelay(int nd, int ms, int rs, int nc) override { ikcp_nodelay(kcp_, nd, ms, rs, nc); }
  void SetWindowSize(int snd, int rcv) override { ikcp_wndsize(kcp_, snd, rcv); }
  void SetMtu(int mtu) override { ikcp_setmtu(kcp_, mtu); }

 private:
  Output output_;
  ikcpcb* kcp_;
};

}  // namespace

void InstallKcpSessions() {
  cricket::SetKcpSessionFactory([](uint32_t conv, cricket::KcpSession::Output output) {
    return std::unique_ptr<cricket::KcpSession>(new Session(conv, std::move(output)));
  });
}

}  // namespace roomd
