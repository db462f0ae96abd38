#pragma once

#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <atomic>
#include <mutex>
#include <string>

#include "cindra_core/source/quic/quic_conn.h"
#include "cindra_core/source/quic/quic_framing.h"

struct event;
struct event_base;

namespace cindra::quic {

enum QuicConnFlags : uint32_t {
  kFlagIdle = 0x01,       // until the engine exists
  kFlagConnCreated = 0x02,
  kFlagStreamCreated = 0x04,
  kFlagConnected = 0x10,
  kFlagClosed = 0x20,
  kFlagStopRequested = 0x40,
  kFlagThreadEnded = 0x80,
};

// Everything of one connection. Shared by the owner and the connection thread; whoever finishes last
// of (thread ended, destroy requested) frees the resources, exactly once, under `life_mutex`.
struct QuicConnContext {
  ngtcp2_conn* conn = nullptr;
  gnutls_session_t session = nullptr;
  gnutls_certificate_credentials_t cred = nullptr;
  ngtcp2_crypto_conn_ref conn_ref{};
  ngtcp2_cid scid{};
  int64_t stream_id = -1;

  event_base* base = nullptr;
  event* timer_ev = nullptr;
  event* read_ev = nullptr;
  event* connect_timeout_ev = nullptr;
  event* write_ev = nullptr;
  event* clean_ev = nullptr;

  sockaddr_in peer{};
  sockaddr_in local{};
  int fd = -1;

  std::atomic<uint32_t> flags{kFlagIdle};
  std::atomic<bool> stop{false};
  std::string proto, host, ip;
  uint16_t port = 0;
  uint32_t connect_timeout_ms = 0;
  uint32_t idle_timeout_ms = 0;

  QuicConnCallback callback = nullptr;
  void* user = nullptr;

  FrameReader reader;
  SendQueue queue;

  std::mutex life_mutex;
  bool freed = false;
  bool thread_started = false;
  bool finished = false;  // the open/closed/failed outcome was raised

  bool has(uint32_t f) const { return (flags.load() & f) != 0; }
  void set(uint32_t f) { flags.fetch_or(f); }
  void clear(uint32_t f) { flags.fetch_and(~f); }
};

}  // namespace cindra::quic
