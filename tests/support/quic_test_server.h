/*
 * Runs a small QUIC echo server inside the test process. The constructor binds the socket and
 * starts one thread, whose loop finds the connection of each datagram by sender address, or
 * accepts a new one, and feeds the packet to ngtcp2. The ngtcp2 callbacks cut stream bytes into
 * messages and queue replies, which mostly leave when the loop flushes the connection.
 * Connections, sessions and send queues belong to that thread; the test thread shares with it only
 * the mutex-guarded message list and the atomic counter and flag. The destructor stops the thread
 * before it frees what the thread uses.
 */
#pragma once

// A QUIC signalling server for tests (header only, shared by the test programs), on ngtcp2 + GnuTLS, bound to 127.0.0.1 port 0, running on a
// thread of its own. It accepts connections offering "mrtc-protocol" and answers framed messages:
//   "twice:<x>"  two frames <x> in one stream write
//   "split:<x>"  frame <x> written in three packets, the header cut after 2 bytes
//   "big:<n>"    one frame of n bytes 'b'
//   "close"      closes the connection
//   anything else is echoed, "setup" messages with a janus-like success reply.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>

#include "cindra_core/source/quic/quic_framing.h"
#include "cindra_core/source/quic/quic_ngtcp2_util.h"

namespace quic_test {

class QuicTestServer {
 public:
  // cert/key: PEM files of the server's certificate chain and key.
  QuicTestServer(const std::string& cert, const std::string& key);
  ~QuicTestServer();

  int port() const { return port_; }
  std::vector<std::string> received();
  int handshakes() const { return handshakes_.load(); }

  struct Impl;

 private:
  Impl* impl_;
  int port_ = 0;
  std::atomic<int> handshakes_{0};
};



using namespace cindra::quic;

namespace server_detail {

// ngtcp2 and GnuTLS keep raw pointers to this object, so it lives on the heap and must not move
// until Drop has deleted both handles.
struct Conn {
  ngtcp2_conn* conn = nullptr;
  gnutls_session_t session = nullptr;
  ngtcp2_crypto_conn_ref ref{};
  sockaddr_in peer{};
  FrameReader reader;
  std::map<int64_t, SendQueue> out;  // stream bytes per stream, kept until acknowledged
  // Set by a close message and acted on by Run once ngtcp2_conn_read_pkt has returned, because the
  // connection can't be deleted inside its own callback.
  bool closing = false;
  QuicTestServer::Impl* impl = nullptr;
};

inline ngtcp2_conn* GetConn(ngtcp2_crypto_conn_ref* ref) { return static_cast<Conn*>(ref->user_data)->conn; }

}  // namespace server_detail

using server_detail::Conn;
using server_detail::GetConn;

struct QuicTestServer::Impl {
  int fd = -1;
  sockaddr_in local{};
  gnutls_certificate_credentials_t cred = nullptr;
  std::map<uint64_t, std::unique_ptr<Conn>> conns;
  std::mutex mutex;
  std::vector<std::string> received;
  std::atomic<bool> quit{false};
  std::thread thread;
  std::atomic<int>* handshakes = nullptr;

  // The address sits above the 16-bit port, so two different peers never share a key. Both stay in
  // network order, which is enough for an identity.
  static uint64_t Key(const sockaddr_in& a) { return (uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port; }

  void Send(Conn* c, const uint8_t* p, size_t n) {
    sendto(fd, p, n, 0, reinterpret_cast<const sockaddr*>(&c->peer), sizeof c->peer);
  }

  ngtcp2_path Path(Conn* c) {
    ngtcp2_path p{};
    p.local.addr = reinterpret_cast<sockaddr*>(&local);
    p.local.addrlen = sizeof local;
    p.remote.addr = reinterpret_cast<sockaddr*>(&c->peer);
    p.remote.addrlen = sizeof c->peer;
    return p;
  }

  // Writes pending stream data of `sid` (or only control packets for -1); one packet per call when
  // `one` so that a test can cut a frame over several packets.
  void Flush(Conn* c, int64_t only_sid = -1, size_t limit = SIZE_MAX) {
    uint8_t buf[1500];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi;
    for (auto& [sid, data] : c->out) {
      if (only_sid >= 0 && sid != only_sid) continue;
      bool blocked = false;
      while (!data.empty() && !blocked) {
        bool sent = false;
        // With a limit, one call sends one packet with at most that many stream bytes. For split:
        // on an otherwise empty queue, the limits 2 and 5 send bytes 0-1 and 2-6 of the frame, and
        // the unlimited flush in Run sends the rest.
        size_t taken = data.Drain([&](const uint8_t* d, size_t size) -> long {
          if (sent && limit != SIZE_MAX) return 0;
          ngtcp2_vec v{const_cast<uint8_t*>(d), std::min(size, limit)};
          ngtcp2_ssize accepted = -1;
          ngtcp2_ssize n = ngtcp2_conn_writev_stream(c->conn, &ps.path, &pi, buf, sizeof buf, &accepted, 0, sid, &v,
                                                     1, MonotonicNs());
          // Zero means that congestion or flow control allows nothing now, a negative value is an
          // error. Either way the bytes stay queued for a later flush.
          if (n <= 0) {
            blocked = true;
            return 0;
          }
          Send(c, buf, static_cast<size_t>(n));
          sent = true;
          // n counts packet bytes, accepted counts stream bytes. A packet may carry no stream
          // data; accepted is then not positive and nothing may be consumed from the queue.
          return accepted > 0 ? static_cast<long>(accepted) : 0;
        });
        if (limit != SIZE_MAX && sent) return;
        if (taken == 0 && !sent) break;
      }
    }
    // Stream id -1 writes packets without new stream data, such as acknowledgements and handshake
    // messages. Until a reply is queued, this loop does all the sending.
    for (;;) {
      ngtcp2_ssize n = ngtcp2_conn_writev_stream(c->conn, &ps.path, &pi, buf, sizeof buf, nullptr, 0, -1, nullptr, 0,
                                                 MonotonicNs());
      if (n <= 0) break;
      Send(c, buf, static_cast<size_t>(n));
    }
  }

  void Queue(Conn* c, int64_t sid, const std::string& body) {
    auto f = BuildFrame(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    c->out[sid].Enqueue(std::move(*f));
  }

  void OnMessage(Conn* c, int64_t sid, const std::string& m) {
    {
      // Recorded before the reply is queued, so a test that has read the reply finds the message
      // in received().
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(m);
    }
    if (m.rfind("twice:", 0) == 0) {
      Queue(c, sid, m.substr(6));
      Queue(c, sid, m.substr(6));
    } else if (m.rfind("split:", 0) == 0) {
      Queue(c, sid, m.substr(6));
      Flush(c, sid, 2);
      Flush(c, sid, 5);
    } else if (m.rfind("big:", 0) == 0) {
      Queue(c, sid, std::string(std::stoul(m.substr(4)), 'b'));
    } else if (m == "close") {
      c->closing = true;
    } else if (m.find("\"setup\"") != std::string::npos) {
      Queue(c, sid, "{\"janus\":\"success\",\"transaction\":\"setup-1\"}");
    } else {
      Queue(c, sid, m);
    }
  }

  static int OnRecvStream(ngtcp2_conn* conn, uint32_t, int64_t sid, uint64_t, const uint8_t* data, size_t len,
                          void* user, void*) {
    auto* c = static_cast<Conn*>(user);
    std::vector<std::string> msgs;
    if (len) c->reader.Push(data, len, [&](const uint8_t* b, size_t n) { msgs.emplace_back(b, b + n); });
    for (auto& m : msgs) c->impl->OnMessage(c, sid, m);
    // Gives the consumed bytes back as flow-control credit. Without it the peer would stall after
    // 1 MiB on a stream or 4 MiB on the connection.
    ngtcp2_conn_extend_max_stream_offset(conn, sid, len);
    ngtcp2_conn_extend_max_offset(conn, len);
    return 0;
  }

  static int OnHandshake(ngtcp2_conn*, void* user) {
    static_cast<Conn*>(user)->impl->handshakes->fetch_add(1);
    return 0;
  }

  Conn* Accept(const uint8_t* pkt, size_t len, const sockaddr_in& from) {
    ngtcp2_pkt_hd hd;
    if (ngtcp2_accept(&hd, pkt, len) != 0) return nullptr;
    auto c = std::make_unique<Conn>();
    c->impl = this;
    c->peer = from;
    gnutls_init(&c->session, GNUTLS_SERVER);
    gnutls_priority_set_direct(c->session, kPriority, nullptr);
    ngtcp2_crypto_gnutls_configure_server_session(c->session);
    gnutls_credentials_set(c->session, GNUTLS_CRD_CERTIFICATE, cred);
    // 13 is the length of mrtc-protocol; with the mandatory flag, a client that offers no matching
    // protocol fails the handshake.
    gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>("mrtc-protocol")), 13};
    gnutls_alpn_set_protocols(c->session, &alpn, 1, GNUTLS_ALPN_MANDATORY);
    c->ref.get_conn = GetConn;
    c->ref.user_data = c.get();
    gnutls_session_set_ptr(c->session, &c->ref);
    ngtcp2_callbacks cb;
    FillCryptoCallbacks(&cb, false);
    cb.recv_stream_data = OnRecvStream;
    cb.handshake_completed = OnHandshake;
    cb.acked_stream_data_offset = [](ngtcp2_conn*, int64_t sid, uint64_t offset, uint64_t length, void* user,
                                     void*) {
      auto it = static_cast<Conn*>(user)->out.find(sid);
      if (it != static_cast<Conn*>(user)->out.end()) it->second.Ack(offset, length);
      return 0;
    };
    ngtcp2_settings s;
    ngtcp2_settings_default(&s);
    s.initial_ts = MonotonicNs();
    s.token = hd.token;
    ngtcp2_transport_params p;
    ngtcp2_transport_params_default(&p);
    p.initial_max_stream_data_bidi_local = 1 << 20;
    p.initial_max_stream_data_bidi_remote = 1 << 20;
    p.initial_max_data = 4 << 20;
    p.initial_max_streams_bidi = 4;
    p.max_idle_timeout = 60 * NGTCP2_SECONDS;
    // The client checks this value against the connection ID it first sent, so the handshake fails
    // without it.
    p.original_dcid = hd.dcid;
    ngtcp2_cid scid = RandomCid(16);
    ngtcp2_path path = Path(c.get());
    if (ngtcp2_conn_server_new(&c->conn, &hd.scid, &scid, &path, hd.version, &cb, &s, &p, nullptr, c.get()) != 0)
      return nullptr;
    ngtcp2_conn_set_tls_native_handle(c->conn, c->session);
    Conn* raw = c.get();
    conns[Key(from)] = std::move(c);
    return raw;
  }

  // Unknown keys are ignored. The connection goes first because it holds the session as its TLS
  // handle.
  void Drop(uint64_t key) {
    auto it = conns.find(key);
    if (it == conns.end()) return;
    ngtcp2_conn_del(it->second->conn);
    gnutls_deinit(it->second->session);
    conns.erase(it);
  }

  void CloseConn(Conn* c) {
    uint8_t buf[1500];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi;
    ngtcp2_connection_close_error e;
    ngtcp2_connection_close_error_default(&e);
    ngtcp2_ssize n = ngtcp2_conn_write_connection_close(c->conn, &ps.path, &pi, buf, sizeof buf, &e, MonotonicNs());
    if (n > 0) Send(c, buf, static_cast<size_t>(n));
  }

  void Run() {
    uint8_t buf[65536];
    while (!quit) {
      ngtcp2_tstamp now = MonotonicNs(), next = UINT64_MAX;
      for (auto& [k, c] : conns) next = std::min(next, ngtcp2_conn_get_expiry(c->conn));
      int timeout = 200;
      // Nanoseconds to milliseconds, rounded up so that poll does not return just before the
      // timer: 2,500,000 ns ahead gives 3 ms. The 200 ms cap bounds how long an idle loop takes to
      // notice quit.
      if (next != UINT64_MAX) timeout = next <= now ? 0 : static_cast<int>(std::min<uint64_t>((next - now) / 1000000 + 1, 200));
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, timeout);
      for (;;) {
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n <= 0) break;
        auto it = conns.find(Key(from));
        Conn* c = it != conns.end() ? it->second.get() : Accept(buf, static_cast<size_t>(n), from);
        if (!c) continue;
        ngtcp2_path path = Path(c);
        ngtcp2_pkt_info pi{};
        int rv = ngtcp2_conn_read_pkt(c->conn, &path, &pi, buf, static_cast<size_t>(n), MonotonicNs());
        if (rv != 0) {
          Drop(Key(from));
          continue;
        }
        // Checked before the flush, so replies still queued are dropped when the peer has asked to
        // close.
        if (c->closing) {
          CloseConn(c);
          Drop(Key(from));
          continue;
        }
        Flush(c);
      }
      // Drop erases from conns and would break the iteration below, so failed connections are
      // collected first. Running into the 60 s idle timeout is one such failure.
      std::vector<uint64_t> dead;
      for (auto& [k, c] : conns) {
        if (ngtcp2_conn_get_expiry(c->conn) <= MonotonicNs()) {
          if (ngtcp2_conn_handle_expiry(c->conn, MonotonicNs()) != 0) {
            dead.push_back(k);
            continue;
          }
          Flush(c.get());
        }
      }
      for (auto k : dead) Drop(k);
    }
    while (!conns.empty()) Drop(conns.begin()->first);
  }
};

// Port 0 lets the kernel choose a free port; getsockname writes it into local, which also serves
// as the local end of the paths. The thread starts last because Run uses the descriptor,
// credentials and address without locking.
inline QuicTestServer::QuicTestServer(const std::string& cert, const std::string& key) : impl_(new Impl) {
  impl_->handshakes = &handshakes_;
  gnutls_certificate_allocate_credentials(&impl_->cred);
  gnutls_certificate_set_x509_key_file(impl_->cred, cert.c_str(), key.c_str(), GNUTLS_X509_FMT_PEM);
  impl_->fd = socket(AF_INET, SOCK_DGRAM, 0);
  impl_->local.sin_family = AF_INET;
  impl_->local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(impl_->fd, reinterpret_cast<sockaddr*>(&impl_->local), sizeof impl_->local);
  socklen_t l = sizeof impl_->local;
  getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&impl_->local), &l);
  port_ = ntohs(impl_->local.sin_port);
  impl_->thread = std::thread([this] { impl_->Run(); });
}

// Joining can wait for a poll of up to 200 ms. Run deletes the remaining sessions before it
// returns, so the credentials they use are freed only after them.
inline QuicTestServer::~QuicTestServer() {
  impl_->quit = true;
  impl_->thread.join();
  close(impl_->fd);
  gnutls_certificate_free_credentials(impl_->cred);
  delete impl_;
}

inline std::vector<std::string> QuicTestServer::received() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}

}  // namespace quic_test
