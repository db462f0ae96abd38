#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cindra::quic {

struct QuicConnContext;

// Events raised to the owner's callback as (event, value, text, user data), on the connection thread
// (event 4 may also come on the thread that destroys the connection).
enum QuicConnEvent : uint32_t {
  kQuicEventOpen = 0,      // handshake finished; text: source connection id in hex
  kQuicEventClosed = 2,    // the connection closed (by the peer, the library or an error after open)
  kQuicEventFailed = 3,    // connecting failed; value below
  kQuicEventReleased = 4,  // the connection is being freed; always the last event
  kQuicEventMessage = 100, // value: body length, text: the body (not terminated, valid during the call)
};
enum QuicFailure : uint32_t {
  kQuicFailConnectTimeout = 1,
  kQuicFailDns = 2,
  kQuicFailIdle = 3,      // never raised: the connection reports no idle time-out
  kQuicFailConnection = 4 // anything else before the open: TLS or certificate refusal, engine errors
};

using QuicConnCallback = void (*)(uint32_t event, uint32_t value, const char* text, void* user);

// A QUIC client connection carrying framed messages on one bidirectional stream. It runs the QUIC
// engine (ngtcp2 + GnuTLS) and a libevent loop on a thread of its own, started by connect. send, stop
// and destroy may be called from any thread. Every outcome of a started connection ends in an event
// (open then closed, or failed) and then in the released event.
class QUICConn {
 public:
  QUICConn(uint32_t connect_timeout_ms, uint32_t idle_timeout_ms);
  ~QUICConn();  // destroy() if not yet done
  QUICConn(const QUICConn&) = delete;
  QUICConn& operator=(const QUICConn&) = delete;

  void setCallback(QuicConnCallback callback, void* user);
  // 0 when the connection thread was started, -1 when the socket or loop could not be made (a
  // failed event is raised then).
  int connect(const std::string& host, uint16_t port, const std::string& proto);
  // 0 queued; -1 refused: empty, 2^24 bytes or more, stopped, closed.
  int quic_client_send(const uint8_t* data, size_t size);
  void stop();
  // 1 when freed on this thread, 0 when the connection thread frees it.
  int destroy();

  // Extra trust anchors (PEM file) beside the system store, for private deployments and tests.
  static void set_ca_file(const std::string& path);

 private:
  std::shared_ptr<QuicConnContext> ctx_;
  bool destroyed_ = false;
};

}  // namespace cindra::quic
