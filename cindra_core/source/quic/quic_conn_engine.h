#pragma once

#include <string>

namespace cindra::quic {

struct QuicConnContext;

// The QUIC engine side of QUICConn: TLS session, ngtcp2 connection, the loop's events and their
// handlers. Everything but set_ca_file, CreateEvents and (after the thread ended) Free runs on the
// connection thread.
class QuicEngine {
 public:
  static void set_ca_file(const std::string& path);
  static bool CreateEvents(QuicConnContext* c);
  // Engine, peer address, connection, connect time-out. 0, or the failed step (an event is raised).
  static int Start(QuicConnContext* c);
  // Frees everything once and raises the released event. graceful: send a CONNECTION_CLOSE first.
  static void Free(QuicConnContext* c, bool graceful);
  // Raises open (0), closed (2) or failed (3) at most once per outcome; nothing after a stop.
  static void RaiseOutcome(QuicConnContext* c, uint32_t event, uint32_t value, const char* text);
  // Activates or arms an event of the loop from any thread, unless the connection was freed.
  static void Poke(QuicConnContext* c, bool clean);
};

}  // namespace cindra::quic
