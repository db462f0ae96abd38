/*
 * Drives one QUIC client connection with ngtcp2, GnuTLS and a libevent loop, keeping its state in
 * the shared QuicConnContext. CreateEvents makes the loop and its events; Start then sets up TLS
 * and the connection and sends the first packets. After that the read and timer handlers feed
 * datagrams and expiries to the engine and finish with Write, which sends what is due and re-arms
 * the timer. Once the connection exists, errors, time-outs and a close by the peer go through
 * Finish, which marks it closed, raises the outcome and breaks the loop. Free tears everything
 * down, and Poke lets other threads wake the loop.
 */
#include "cindra_core/source/quic/quic_conn_engine.h"

#include <arpa/inet.h>
#include <event2/event.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "cindra_core/source/dns/dns_cache.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/quic/quic_conn_context.h"
#include "cindra_core/source/quic/quic_ngtcp2_util.h"

namespace cindra::quic {
namespace {

// Size of the packet buffers on the stack. Start limits outgoing UDP payloads to 1400 bytes, so a
// limit above 2048 there would need a larger value here.
constexpr size_t kMaxDatagram = 2048;
// Guards g_ca_file, which may be set while a connection thread is in Start. The path is read once
// per Start, so a change reaches connections started later, not running ones.
std::mutex g_ca_mutex;
std::string g_ca_file;

// The crypto helper looks the connection up at call time, so Start can register the reference
// before ngtcp2_conn_client_new has filled conn.
ngtcp2_conn* GetConn(ngtcp2_crypto_conn_ref* ref) { return static_cast<QuicConnContext*>(ref->user_data)->conn; }

// The result points into the context's own address fields, so it is valid no longer than c.
ngtcp2_path Path(QuicConnContext* c) {
  ngtcp2_path p;
  p.local.addr = reinterpret_cast<sockaddr*>(&c->local);
  p.local.addrlen = sizeof c->local;
  p.remote.addr = reinterpret_cast<sockaddr*>(&c->peer);
  p.remote.addrlen = sizeof c->peer;
  p.user_data = nullptr;
  return p;
}

// Sends one packet to the peer and repeats the call when a signal interrupts it. Other failures
// are just logged: to QUIC an unsent datagram looks like a lost one, and loss recovery covers the
// data in it.
void SendDatagram(QuicConnContext* c, const uint8_t* data, size_t len) {
  if (len > kMaxDatagram) {
    cindra_log(CINDRA_LOG_NOTICE, "datagram of %zu bytes refused", len);
    return;
  }
  ssize_t n;
  do {
    n = sendto(c->fd, data, len, 0, reinterpret_cast<sockaddr*>(&c->peer), sizeof c->peer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) cindra_log(CINDRA_LOG_INFO, "sendto failed: %s", strerror(errno));
}

// The flags change before the callback runs, so Write and the handlers already see a closed
// connection, and a later Free sends no CONNECTION_CLOSE. The loop exits once the current handler
// returns, so callers must do no engine work after this.
void Finish(QuicConnContext* c, uint32_t event, uint32_t value, const char* text) {
  if (c->connect_timeout_ev) event_del(c->connect_timeout_ev);
  c->clear(kFlagConnected);
  c->set(kFlagClosed);
  QuicEngine::RaiseOutcome(c, event, value, text);
  event_base_loopbreak(c->base);
}

// An error of the engine ends the connection with an event: closed after the open, failed before.
void EndWithError(QuicConnContext* c, int liberr, const char* what) {
  cindra_log(CINDRA_LOG_NOTICE, "%s: %s", what, ngtcp2_strerror(liberr));
  // Once a close was sent or received another one has no use, and a draining endpoint must not
  // send at all, so those states skip the packet.
  if (c->conn && liberr != NGTCP2_ERR_DRAINING && !ngtcp2_conn_is_in_closing_period(c->conn) &&
      !ngtcp2_conn_is_in_draining_period(c->conn)) {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, liberr, nullptr, 0);
    uint8_t buf[kMaxDatagram];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi;
    ngtcp2_ssize n = ngtcp2_conn_write_connection_close(c->conn, &ps.path, &pi, buf, sizeof buf, &ccerr,
                                                        MonotonicNs());
    if (n > 0) SendDatagram(c, buf, static_cast<size_t>(n));
  }
  // Read before Finish, which clears the Connected flag. An opened connection ends with event 2
  // and value 0, one that never opened with event 3 and value 4.
  bool opened = c->has(kFlagConnected);
  Finish(c, opened ? kQuicEventClosed : kQuicEventFailed, opened ? 0u : static_cast<uint32_t>(kQuicFailConnection), what);
}

// Sets the loop's timer to the engine's next deadline, which is on the MonotonicNs clock. A
// deadline already past gives a zero wait, so OnTimer runs as soon as the loop gets to it;
// UINT64_MAX means there is no deadline and removes the timer.
void ArmTimer(QuicConnContext* c) {
  if (!c->conn || !c->timer_ev) return;
  ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(c->conn);
  ngtcp2_tstamp now = MonotonicNs();
  uint64_t wait_ns = expiry > now ? expiry - now : 0;
  if (expiry == UINT64_MAX) {
    event_del(c->timer_ev);
    return;
  }
  timeval tv;
  // A wait of 1,500,250,999 ns becomes 1 s and 500,250 microseconds; the remainder below a
  // microsecond is dropped.
  tv.tv_sec = static_cast<time_t>(wait_ns / NGTCP2_SECONDS);
  tv.tv_usec = static_cast<suseconds_t>((wait_ns % NGTCP2_SECONDS) / 1000);
  event_add(c->timer_ev, &tv);
}

// Writes every packet the engine has, stream data from the send queue first.
void Write(QuicConnContext* c) {
  if (!c->conn || c->has(kFlagClosed)) return;
  uint8_t buf[kMaxDatagram];
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi;
  int err = 0;
  bool stream_blocked = false;
  bool wrote_other = false;  // a packet went out without new stream data (a retransmission, acks)
  // Builds and sends one packet, offering it the stream bytes, and returns how many of them went
  // in. A result of 0 can still mean that a packet was sent, and wrote_other tells that case
  // apart.
  auto write_packet = [&](const uint8_t* data, size_t len, int64_t sid) -> long {
    ngtcp2_vec vec{const_cast<uint8_t*>(data), len};
    ngtcp2_ssize accepted = -1;
    ngtcp2_ssize n = ngtcp2_conn_writev_stream(c->conn, &ps.path, &pi, buf, sizeof buf, &accepted, 0, sid,
                                               sid >= 0 ? &vec : nullptr, sid >= 0 ? 1 : 0, MonotonicNs());
    if (n < 0) {
      // Exhausted flow control or a shut write side stops the stream alone. The second loop can
      // still send acks and other control data, so this is not treated as an error.
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR) {
        stream_blocked = true;
        return 0;
      }
      // Kept for after the loops: Drain holds the queue's mutex around this call, and ending the
      // connection runs the owner's callback, which must not happen under that lock.
      err = static_cast<int>(n);
      return 0;
    }
    if (n > 0) SendDatagram(c, buf, static_cast<size_t>(n));
    // Zero means nothing can be sent now, for instance because the congestion window is full.
    if (n == 0) stream_blocked = true;
    if (n > 0 && accepted <= 0) wrote_other = true;
    return accepted > 0 ? static_cast<long>(accepted) : 0;
  };
  if (c->stream_id >= 0 && c->has(kFlagConnected)) {
    // Drain stops when a packet takes less than it was offered, so a 3000-byte frame needs about
    // three rounds with packets of at most 1400 bytes. A round that sent a packet without new
    // stream data is repeated, since the stream may get its turn next; a round with neither ends
    // the loop.
    for (int i = 0; !err && !stream_blocked && i < 1000; ++i) {
      wrote_other = false;
      size_t accepted = c->queue.Drain([&](const uint8_t* d, size_t n) { return write_packet(d, n, c->stream_id); });
      if (accepted == 0 && !wrote_other) break;
    }
  }
  // Stream id -1 asks for packets without new stream data, such as handshake messages and acks.
  // This also runs before the open, when the loop above is skipped. The cap of 1000 bounds the
  // time one call holds the connection thread.
  for (int i = 0; !err && i < 1000; ++i) {
    ngtcp2_ssize n = ngtcp2_conn_writev_stream(c->conn, &ps.path, &pi, buf, sizeof buf, nullptr, 0, -1, nullptr,
                                               0, MonotonicNs());
    if (n < 0) {
      err = static_cast<int>(n);
      break;
    }
    if (n == 0) break;
    SendDatagram(c, buf, static_cast<size_t>(n));
  }
  if (err) return EndWithError(c, err, "xqc write failed");
  ArmTimer(c);
}

// Stops the connect time-out first, so it cannot report a failure on an open connection, and
// stores the stream id before raising the open event, so the stream exists when the owner hears of
// it.
int OnHandshakeCompleted(ngtcp2_conn* conn, void* user) {
  auto* c = static_cast<QuicConnContext*>(user);
  if (c->connect_timeout_ev) event_del(c->connect_timeout_ev);
  int64_t sid = -1;
  int rc = ngtcp2_conn_open_bidi_stream(conn, &sid, nullptr);
  // The peer may, for example, grant no bidirectional stream. The callback error makes the running
  // engine call fail, and since Connected is not yet set the connection ends as failed.
  if (rc != 0) {
    cindra_log(CINDRA_LOG_NOTICE, "xqc_stream_create error");
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  c->stream_id = sid;
  c->set(kFlagStreamCreated | kFlagConnected);
  cindra_log(CINDRA_LOG_INFO, "handshake finished, scid:%s", CidHex(c->scid).c_str());
  QuicEngine::RaiseOutcome(c, kQuicEventOpen, 0, CidHex(c->scid).c_str());
  return 0;
}

int OnRecvStreamData(ngtcp2_conn* conn, uint32_t, int64_t sid, uint64_t, const uint8_t* data, size_t len,
                     void* user, void*) {
  auto* c = static_cast<QuicConnContext*>(user);
  if (len) {
    c->reader.Push(data, len, [c](const uint8_t* body, size_t n) {
      // Checked for each message, so a stop during one callback drops the remaining messages of
      // the same chunk.
      if (c->stop || !c->callback) return;
      c->callback(kQuicEventMessage, static_cast<uint32_t>(n), reinterpret_cast<const char*>(body), c->user);
    });
  }
  // Push has copied the bytes, so their flow-control credit goes back at once, for the stream and
  // for the connection. Without this the peer would stall when the initial windows are used up.
  ngtcp2_conn_extend_max_stream_offset(conn, sid, len);
  ngtcp2_conn_extend_max_offset(conn, len);
  return 0;
}

int OnAckedStreamData(ngtcp2_conn*, int64_t, uint64_t offset, uint64_t datalen, void* user, void*) {
  static_cast<QuicConnContext*>(user)->queue.Ack(offset, datalen);
  return 0;
}

int OnStreamClose(ngtcp2_conn*, uint32_t, int64_t sid, uint64_t code, void*, void*) {
  cindra_log(CINDRA_LOG_INFO, "stream closed, id:%lld, code:%llu", static_cast<long long>(sid),
             static_cast<unsigned long long>(code));
  return 0;
}

// Reads datagrams until recvfrom fails, normally with EAGAIN, so the socket must be non-blocking
// or this would hold up the whole loop. The read event is persistent and level-triggered, so
// datagrams left after an EINTR bring the handler back.
void OnRead(int fd, short, void* arg) {
  auto* c = static_cast<QuicConnContext*>(arg);
  uint8_t buf[kMaxDatagram];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromlen = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromlen);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        cindra_log(CINDRA_LOG_INFO, "recvfrom: recvmsg = %zd(%s)", n, strerror(errno));
      break;
    }
    if (!c->conn || c->has(kFlagClosed)) return;
    if (from.sin_addr.s_addr != c->peer.sin_addr.s_addr || from.sin_port != c->peer.sin_port) {
      char a[INET_ADDRSTRLEN], b[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &from.sin_addr, a, sizeof a);
      inet_ntop(AF_INET, &c->peer.sin_addr, b, sizeof b);
      cindra_log(CINDRA_LOG_INFO, "read_socket remote_addr changed, %s, %s", a, b);
    }
    // The engine is given the address the datagram came from, while SendDatagram keeps sending to
    // the stored peer.
    ngtcp2_path path = Path(c);
    path.remote.addr = reinterpret_cast<sockaddr*>(&from);
    ngtcp2_pkt_info pi{};
    int rv = ngtcp2_conn_read_pkt(c->conn, &path, &pi, buf, static_cast<size_t>(n), MonotonicNs());
    if (rv != 0) {
      // The peer has closed the connection and nothing may be sent back, so this goes straight to
      // Finish instead of EndWithError.
      if (rv == NGTCP2_ERR_DRAINING) {
        cindra_log(CINDRA_LOG_INFO, "connection closed by the peer");
        bool opened = c->has(kFlagConnected);
        return Finish(c, opened ? kQuicEventClosed : kQuicEventFailed, opened ? 0u : static_cast<uint32_t>(kQuicFailConnection),
                      "closed by the peer");
      }
      cindra_log(CINDRA_LOG_NOTICE, "xqc_client_read_handler: packet process err, clean up engine!");
      if (rv == NGTCP2_ERR_CRYPTO) {
        cindra_log(CINDRA_LOG_NOTICE, "tls alert %u", ngtcp2_conn_get_tls_alert(c->conn));
      }
      return EndWithError(c, rv, "packet rejected");
    }
  }
  // One Write after the whole batch sends the acks, the returned credit and any stream data that
  // new acks made room for.
  Write(c);
}

void OnTimer(int, short, void* arg) {
  auto* c = static_cast<QuicConnContext*>(arg);
  if (!c->conn || c->has(kFlagClosed)) return;
  int rv = ngtcp2_conn_handle_expiry(c->conn, MonotonicNs());
  // The engine drops an idle connection silently, so no close packet is sent. Before the open this
  // counts as a connect time-out (event 3, value 1), afterwards as a plain close (event 2, value
  // 0).
  if (rv == NGTCP2_ERR_IDLE_CLOSE) {
    bool opened = c->has(kFlagConnected);
    return Finish(c, opened ? kQuicEventClosed : kQuicEventFailed, opened ? 0u : static_cast<uint32_t>(kQuicFailConnectTimeout),
                  "idle close");
  }
  if (rv != 0) return EndWithError(c, rv, "expiry failed");
  Write(c);
}

void OnConnectTimeout(int, short what, void* arg) {
  auto* c = static_cast<QuicConnContext*>(arg);
  cindra_log(CINDRA_LOG_INFO, "_connect_timeout_evt_callback_static, what:%d, engine:%p", what,
             static_cast<void*>(c->conn));
  // The hex string is a temporary that lives until Finish returns, so the callback must copy the
  // text to keep it.
  Finish(c, kQuicEventFailed, kQuicFailConnectTimeout, CidHex(c->scid).c_str());
}

void OnWriteEvent(int, short, void* arg) { Write(static_cast<QuicConnContext*>(arg)); }

// Breaks the loop without setting the Closed flag, which leaves a graceful Free able to send
// CONNECTION_CLOSE.
void OnClean(int, short, void* arg) {
  auto* c = static_cast<QuicConnContext*>(arg);
  if (c->connect_timeout_ev) event_del(c->connect_timeout_ev);
  event_base_loopbreak(c->base);
}

// Accepts null and leaves the pointer null, so Free also works after a CreateEvents that failed
// halfway.
void Unregister(event*& ev) {
  if (ev) {
    event_del(ev);
    event_free(ev);
    ev = nullptr;
  }
}

}  // namespace

void QuicEngine::set_ca_file(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_ca_mutex);
  g_ca_file = path;
}

// c->fd must be set before this, because read_ev is bound to it. On failure the events made so far
// stay in c for Free to release.
bool QuicEngine::CreateEvents(QuicConnContext* c) {
  c->base = event_base_new();
  if (!c->base) return false;
  c->timer_ev = evtimer_new(c->base, OnTimer, c);
  c->connect_timeout_ev = evtimer_new(c->base, OnConnectTimeout, c);
  // Bound to no descriptor and never added, so it runs when event_active triggers it.
  c->write_ev = event_new(c->base, -1, 0, OnWriteEvent, c);
  c->clean_ev = evtimer_new(c->base, OnClean, c);
  c->read_ev = event_new(c->base, c->fd, EV_READ | EV_PERSIST, OnRead, c);
  if (!c->timer_ev || !c->connect_timeout_ev || !c->write_ev || !c->clean_ev || !c->read_ev) return false;
  return event_add(c->read_ev, nullptr) == 0;
}

// Needs CreateEvents to have run. The result names the failed step: 1 TLS setup, 2 name
// resolution, 3 no IPv4 address, 4 creating the connection, 5 closed during the first Write.
// Nothing is released here on failure; Free handles whatever was set.
int QuicEngine::Start(QuicConnContext* c) {
  // TLS: the system trust store plus an optional CA file; chain and host name are verified in the
  // handshake, so a refused certificate never opens the connection.
  if (gnutls_certificate_allocate_credentials(&c->cred) != 0) {
    RaiseOutcome(c, kQuicEventFailed, kQuicFailConnection, "xqc_engine_create failed");
    return 1;
  }
  gnutls_certificate_set_x509_system_trust(c->cred);
  {
    std::lock_guard<std::mutex> lock(g_ca_mutex);
    if (!g_ca_file.empty()) gnutls_certificate_set_x509_trust_file(c->cred, g_ca_file.c_str(), GNUTLS_X509_FMT_PEM);
  }
  if (gnutls_init(&c->session, GNUTLS_CLIENT) != 0 ||
      gnutls_priority_set_direct(c->session, kPriority, nullptr) != 0 ||
      ngtcp2_crypto_gnutls_configure_client_session(c->session) != 0) {
    cindra_log(CINDRA_LOG_WARN, "xqc_engine_create failed");
    RaiseOutcome(c, kQuicEventFailed, kQuicFailConnection, "xqc_engine_create failed");
    return 1;
  }
  // The session keeps a pointer to conn_ref, which is part of c, so c must outlive the session.
  c->conn_ref.get_conn = GetConn;
  c->conn_ref.user_data = c;
  gnutls_session_set_ptr(c->session, &c->conn_ref);
  gnutls_credentials_set(c->session, GNUTLS_CRD_CERTIFICATE, c->cred);
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(c->proto.data())),
                      static_cast<unsigned>(c->proto.size())};
  if (c->proto.empty() || gnutls_alpn_set_protocols(c->session, &alpn, 1, GNUTLS_ALPN_MANDATORY) != 0) {
    cindra_log(CINDRA_LOG_NOTICE, "xqc_engine_register_alpn failed, engine:%p, proto:%s",
               static_cast<void*>(c->session), c->proto.c_str());
    RaiseOutcome(c, kQuicEventFailed, kQuicFailConnection, "alpn");
    return 1;
  }
  in_addr probe;
  // TLS server names must not be IP addresses, so the name is sent only when the host does not
  // parse as IPv4.
  if (inet_pton(AF_INET, c->host.c_str(), &probe) != 1) {
    gnutls_server_name_set(c->session, GNUTLS_NAME_DNS, c->host.data(), c->host.size());
  }
  gnutls_session_set_verify_cert(c->session, c->host.c_str(), 0);
  cindra_log(CINDRA_LOG_TRACE, "_create_xqc_client succ");
  c->clear(kFlagIdle);

  // Peer address: an IPv4 literal as it is, a name through the DNS cache.
  if (c->ip.empty()) {
    std::string best = DsnCache::shared().get_best_ipv4(c->host);
    if (best.empty()) {
      cindra_log(CINDRA_LOG_INFO, "_do_connect resolve host [%s] fail!", c->host.c_str());
      RaiseOutcome(c, kQuicEventFailed, kQuicFailDns, "dns resolve fail!");
      return 2;
    }
    c->ip = best;
    cindra_log(CINDRA_LOG_INFO, "_do_connect, resolve host,  select:%s", best.c_str());
  }
  c->peer.sin_family = AF_INET;
  c->peer.sin_port = htons(c->port);
  if (inet_pton(AF_INET, c->ip.c_str(), &c->peer.sin_addr) != 1) {
    // IPv6 peers are not supported by this IPv4 socket.
    RaiseOutcome(c, kQuicEventFailed, kQuicFailConnection, "no IPv4 peer address");
    return 3;
  }

  ngtcp2_callbacks cb;
  FillCryptoCallbacks(&cb, true);
  cb.handshake_completed = OnHandshakeCompleted;
  cb.recv_stream_data = OnRecvStreamData;
  cb.stream_close = OnStreamClose;
  cb.acked_stream_data_offset = OnAckedStreamData;
  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  // Must come from the same clock as the timestamps passed to the engine later.
  settings.initial_ts = MonotonicNs();
  settings.cc_algo = NGTCP2_CC_ALGO_BBR;
  settings.max_tx_udp_payload_size = 1400;
  // Our own connect time-out decides; the library's handshake limit stays behind it.
  settings.handshake_timeout = (uint64_t{c->connect_timeout_ms} + 5000) * NGTCP2_MILLISECONDS;
  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  // Receive windows of 1 MiB per stream and 4 MiB for the connection, topped up by
  // OnRecvStreamData as bytes are consumed.
  params.initial_max_stream_data_bidi_local = 1 << 20;
  params.initial_max_stream_data_bidi_remote = 1 << 20;
  params.initial_max_data = 4 << 20;
  params.initial_max_streams_bidi = 1;
  params.initial_max_streams_uni = 0;
  // QUIC version 1 allows ids of up to 20 bytes and wants at least 8 in the client's first
  // destination id; both lengths fit.
  ngtcp2_cid dcid = RandomCid(18);
  c->scid = RandomCid(17);
  ngtcp2_path path = Path(c);
  int rv = ngtcp2_conn_client_new(&c->conn, &dcid, &c->scid, &path, NGTCP2_PROTO_VER_V1, &cb, &settings, &params,
                                  nullptr, c);
  if (rv != 0) {
    cindra_log(CINDRA_LOG_NOTICE, "xqc_connect error");
    c->conn = nullptr;
    RaiseOutcome(c, kQuicEventFailed, kQuicFailConnection, "xqc_connect error");
    return 4;
  }
  ngtcp2_conn_set_tls_native_handle(c->conn, c->session);
  c->set(kFlagConnCreated);
  // A time-out of 2500 ms becomes 2 s and 500,000 microseconds.
  timeval tv{static_cast<time_t>(c->connect_timeout_ms / 1000),
             static_cast<suseconds_t>((c->connect_timeout_ms % 1000) * 1000)};
  event_add(c->connect_timeout_ev, &tv);
  Write(c);
  // Frames queued before the open go out once the stream exists.
  if (!c->queue.empty()) event_active(c->write_ev, EV_WRITE, 0);
  return c->has(kFlagClosed) ? 5 : 0;
}

// An open does not set finished, so the closed event can still follow it, while an open arriving
// after an ending is dropped.
void QuicEngine::RaiseOutcome(QuicConnContext* c, uint32_t event, uint32_t value, const char* text) {
  if (c->stop || !c->callback) return;
  if (event == kQuicEventOpen) {
    if (c->finished) return;
  } else {
    if (c->finished && event != kQuicEventClosed) return;
    c->finished = true;
  }
  c->callback(event, value, text, c->user);
}

// Holding life_mutex keeps Free from claiming the context while an event is being triggered.
// Waking the loop from another thread also relies on libevent's thread support being enabled
// before the base is made.
void QuicEngine::Poke(QuicConnContext* c, bool clean) {
  std::lock_guard<std::mutex> lock(c->life_mutex);
  if (c->freed) return;
  if (clean) {
    if (c->clean_ev) {
      timeval tv{0, 100};
      event_add(c->clean_ev, &tv);
    }
  } else if (c->write_ev) {
    event_active(c->write_ev, EV_WRITE, 0);
  }
}

// The first caller claims the work under the mutex and later callers return at once. The lock is
// released before the teardown, so the released callback does not run under it. The loop must have
// ended by then, since its events and base are freed here.
void QuicEngine::Free(QuicConnContext* c, bool graceful) {
  {
    std::lock_guard<std::mutex> lock(c->life_mutex);
    if (c->freed) return;
    c->freed = true;
  }
  auto start = std::chrono::steady_clock::now();
  cindra_log(CINDRA_LOG_INFO, "QUICConn dctor begin!");
  // Has to come first, while the socket and the engine still exist. A connection that ended
  // through Finish has the Closed flag and skips it.
  if (graceful && c->conn && !c->has(kFlagClosed) && !ngtcp2_conn_is_in_closing_period(c->conn) &&
      !ngtcp2_conn_is_in_draining_period(c->conn)) {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    uint8_t buf[kMaxDatagram];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi;
    ngtcp2_ssize n = ngtcp2_conn_write_connection_close(c->conn, &ps.path, &pi, buf, sizeof buf, &ccerr,
                                                        MonotonicNs());
    if (n > 0) SendDatagram(c, buf, static_cast<size_t>(n));
  }
  c->set(kFlagClosed);
  // Events go before their base, and the read event before its descriptor is closed.
  Unregister(c->read_ev);
  Unregister(c->timer_ev);
  Unregister(c->connect_timeout_ev);
  Unregister(c->write_ev);
  Unregister(c->clean_ev);
  if (c->base) event_base_free(c->base);
  c->base = nullptr;
  if (c->fd >= 0) {
    cindra_log(CINDRA_LOG_INFO, "_destroy_event close fd:%d", c->fd);
    close(c->fd);
    c->fd = -1;
  }
  if (c->conn) {
    cindra_log(CINDRA_LOG_INFO, "_destroy_xqc_client, engine destroy");
    ngtcp2_conn_del(c->conn);
    c->conn = nullptr;
  }
  // Only now: the engine reads queued bytes until it is gone.
  c->queue.Clear();
  // The engine holds the session and the session refers to the credentials, so they are released
  // in that order.
  if (c->session) gnutls_deinit(c->session);
  c->session = nullptr;
  if (c->cred) gnutls_certificate_free_credentials(c->cred);
  c->cred = nullptr;
  // Called directly rather than through RaiseOutcome, so an earlier stop does not suppress it.
  if (c->callback && c->user) c->callback(kQuicEventReleased, 0, nullptr, c->user);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  cindra_log(CINDRA_LOG_INFO, "QUICConn dctor final, [%llu]", static_cast<unsigned long long>(ms));
}

}  // namespace cindra::quic
