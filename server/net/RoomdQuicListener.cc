/*
 * Carries signalling texts over QUIC on one UDP socket: a datagram finds its connection by sender
 * endpoint, or starts one, and ngtcp2 decodes it. The ngtcp2 callbacks only note results in the
 * connection; onPacket then opens it with the host, hands over the texts, and finishes with flush
 * and arm. Answers travel the other way, from the host's send function through queue into a posted
 * flush. The timer is set again after a flush, because ngtcp2's next deadline may have moved.
 * While the listener lives, a registered connection ends through drop, which marks it dead so that
 * handlers still waiting do nothing.
 */
#include <utility>  // before Asio: g++ 12 in C++20 needs it first

#include "server/net/RoomdQuicListener.h"

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <vector>

#include "cindra_core/source/quic/quic_framing.h"
#include "cindra_core/source/quic/quic_ngtcp2_util.h"

namespace asio = boost::asio;
using udp = asio::ip::udp;
using namespace cindra::quic;

namespace {

// Timers and posted work hold weak pointers, so erasing the map entry is what ends a connection.
// ngtcp2 and GnuTLS keep raw pointers to this object and its ref, so it must stay at one address.
struct QuicConnection {
  QuicConnection(asio::io_context& io, udp::endpoint from) : peer(std::move(from)), timer(io) {}

  ngtcp2_conn* conn = nullptr;
  gnutls_session_t session = nullptr;
  ngtcp2_crypto_conn_ref ref{};
  udp::endpoint peer;
  asio::steady_timer timer;
  FrameReader reader;
  SendQueue out;  // framed bytes, kept until the client acknowledged them
  int64_t stream = -1;       // the client's stream; answers go on it
  bool handshakeDone = false;
  bool tooLarge = false;
  bool flushPosted = false;
  bool dead = false;
  uint64_t id = 0;  // the core's connection id, 0 until the handshake finished
  std::vector<std::string> inbox;
};

// Reads conn at call time, because accept hands out ref before ngtcp2_conn_server_new has filled
// conn.
ngtcp2_conn* connOf(ngtcp2_crypto_conn_ref* ref) { return static_cast<QuicConnection*>(ref->user_data)->conn; }

}  // namespace

class RoomdQuicListener::Impl {
 public:
  Impl(asio::io_context& io, Options options, RoomdCarrierHost host)
      : io_(io), options_(std::move(options)), host_(std::move(host)), socket_(io) {}
  ~Impl() {
    for (auto& [peer, c] : connections_) release(*c);
    if (credentials_) gnutls_certificate_free_credentials(credentials_);
  }

  // Loads the certificate before opening the socket, so a bad key fails with no port taken.
  // tlsCert and tlsKey are file paths here, not PEM text.
  bool start(std::string* error) {
    if (options_.tlsCert.empty() || options_.tlsKey.empty()) {
      if (error) *error = "quic: a TLS certificate and key are required";
      return false;
    }
    gnutls_certificate_allocate_credentials(&credentials_);
    int rv = gnutls_certificate_set_x509_key_file(credentials_, options_.tlsCert.c_str(), options_.tlsKey.c_str(),
                                                  GNUTLS_X509_FMT_PEM);
    if (rv < 0) {
      if (error) *error = std::string("quic: tls: ") + gnutls_strerror(rv);
      return false;
    }
    boost::system::error_code ec;
    auto address = asio::ip::make_address(options_.listen, ec);
    if (ec) {
      if (error) *error = "quic: listen address: " + ec.message();
      return false;
    }
    udp::endpoint endpoint(address, options_.port);
    socket_.open(endpoint.protocol(), ec);
    if (!ec) socket_.bind(endpoint, ec);
    // sendPacket sends synchronously; a full socket buffer must give an error there, not stall the
    // network thread.
    if (!ec) socket_.non_blocking(true, ec);
    if (ec) {
      if (error) *error = "quic: bind: " + ec.message();
      return false;
    }
    // The address as bound: with port 0 the system has picked one. pathOf points into local_, so
    // this comes before the first receive.
    local_ = socket_.local_endpoint();
    port_ = local_.port();
    receive();
    return true;
  }

  uint16_t port() const { return port_; }

 private:
  static int onStreamData(ngtcp2_conn* conn, uint32_t, int64_t stream, uint64_t, const uint8_t* data, size_t len,
                          void* user, void*) {
    auto* c = static_cast<QuicConnection*>(user);
    // Texts go to the core after the packet is read: the core answers at once, and ngtcp2 takes no
    // writes from inside its callbacks.
    if (c->stream < 0) c->stream = stream;
    if (len && !c->tooLarge) {
      c->reader.Push(data, len, [&](const uint8_t* body, size_t size) { c->inbox.emplace_back(body, body + size); });
    }
    // Gives the credit back on both the stream and the connection window. Without it a client
    // would stall once it had sent the initial 1 MiB on its stream.
    ngtcp2_conn_extend_max_stream_offset(conn, stream, len);
    ngtcp2_conn_extend_max_offset(conn, len);
    return 0;
  }

  // Offsets count within one stream, so only acknowledgements for the answer stream may release
  // bytes from out.
  static int onAckedStreamData(ngtcp2_conn*, int64_t stream, uint64_t offset, uint64_t length, void* user, void*) {
    auto* c = static_cast<QuicConnection*>(user);
    if (stream == c->stream) c->out.Ack(offset, length);
    return 0;
  }

  static int onHandshakeCompleted(ngtcp2_conn*, void* user) {
    static_cast<QuicConnection*>(user)->handshakeDone = true;
    return 0;
  }

  ngtcp2_path pathOf(QuicConnection& c) {
    ngtcp2_path path{};
    path.local.addr = local_.data();
    path.local.addrlen = static_cast<ngtcp2_socklen>(local_.size());
    path.remote.addr = c.peer.data();
    path.remote.addrlen = static_cast<ngtcp2_socklen>(c.peer.size());
    return path;
  }

  // Keeps one receive pending. buffer_ and from_ are reused, so onPacket has to be done with them
  // before the next receive starts. Errors other than an abort do not end the loop, since on UDP
  // one may merely report an earlier send that was refused.
  void receive() {
    socket_.async_receive_from(asio::buffer(buffer_), from_, [this](boost::system::error_code ec, size_t n) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) onPacket(buffer_.data(), n, from_);
      receive();
    });
  }

  // Builds a connection from a sender's first packet; null when ngtcp2 does not take it as an
  // opening packet or when set-up fails. The map gets the entry only at the end, so a half-built
  // one is never found there.
  std::shared_ptr<QuicConnection> accept(const uint8_t* packet, size_t size, const udp::endpoint& from) {
    ngtcp2_pkt_hd hd;
    if (ngtcp2_accept(&hd, packet, size) != 0) return nullptr;
    auto c = std::make_shared<QuicConnection>(io_, from);
    if (gnutls_init(&c->session, GNUTLS_SERVER) != 0) {
      c->session = nullptr;
      return nullptr;
    }
    gnutls_priority_set_direct(c->session, kPriority, nullptr);
    ngtcp2_crypto_gnutls_configure_server_session(c->session);
    gnutls_credentials_set(c->session, GNUTLS_CRD_CERTIFICATE, credentials_);
    gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(kAlpn)),
                        static_cast<unsigned>(std::char_traits<char>::length(kAlpn))};
    // GnuTLS takes the bare name and its length, 13 bytes for "mrtc-protocol"; MANDATORY fails the
    // handshake when the client offers no match.
    gnutls_alpn_set_protocols(c->session, &alpn, 1, GNUTLS_ALPN_MANDATORY);
    c->ref.get_conn = connOf;
    c->ref.user_data = c.get();
    gnutls_session_set_ptr(c->session, &c->ref);

    ngtcp2_callbacks callbacks;
    FillCryptoCallbacks(&callbacks, false);
    callbacks.recv_stream_data = onStreamData;
    callbacks.handshake_completed = onHandshakeCompleted;
    callbacks.acked_stream_data_offset = onAckedStreamData;
    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = MonotonicNs();
    settings.token = hd.token;
    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_stream_data_bidi_local = 1 << 20;
    params.initial_max_stream_data_bidi_remote = 1 << 20;
    params.initial_max_data = 4 << 20;
    params.initial_max_streams_bidi = 4;
    params.max_idle_timeout = static_cast<ngtcp2_duration>(options_.idleTimeoutMs) * NGTCP2_MILLISECONDS;
    params.original_dcid = hd.dcid;
    ngtcp2_cid scid = RandomCid(16);
    ngtcp2_path path = pathOf(*c);
    if (ngtcp2_conn_server_new(&c->conn, &hd.scid, &scid, &path, hd.version, &callbacks, &settings, &params, nullptr,
                               c.get()) != 0) {
      c->conn = nullptr;
      release(*c);
      return nullptr;
    }
    ngtcp2_conn_set_tls_native_handle(c->conn, c->session);
    connections_[from] = c;
    return c;
  }

  // The local shared_ptr keeps the connection alive when drop erases it from the map. A first
  // packet goes through accept and is then read here like the others.
  void onPacket(const uint8_t* packet, size_t size, const udp::endpoint& from) {
    auto it = connections_.find(from);
    std::shared_ptr<QuicConnection> c = it != connections_.end() ? it->second : accept(packet, size, from);
    if (!c) return;
    ngtcp2_path path = pathOf(*c);
    ngtcp2_pkt_info info{};
    int rv = ngtcp2_conn_read_pkt(c->conn, &path, &info, packet, size, MonotonicNs());
    if (rv != 0) {
      // The peer closed (draining) or sent what the engine refuses: the connection is over.
      drop(c);
      return;
    }
    // Comes before deliverInbox, which discards texts while id is 0: one packet may both finish
    // the handshake and bring the first text.
    if (c->handshakeDone && c->id == 0) open(c);
    deliverInbox(c);
    if (c->dead) return;
    // Whole frames have left the reader by now, so this bounds an unfinished one: 262144 bytes
    // plus the header by default.
    if (c->reader.buffered() > options_.maxMessage + kFrameHeaderSize) {
      closeWithError(c);
      return;
    }
    flush(*c);
    arm(c);
  }

  void open(const std::shared_ptr<QuicConnection>& c) {
    std::weak_ptr<QuicConnection> weak = c;
    c->id = host_.opened([this, weak](const std::string& text) {
      if (auto strong = weak.lock()) queue(strong, text);
    });
  }

  void deliverInbox(const std::shared_ptr<QuicConnection>& c) {
    auto texts = std::move(c->inbox);
    c->inbox.clear();
    for (const auto& text : texts) {
      if (c->dead || c->id == 0) return;
      host_.received(c->id, text);
    }
  }

  // May be called from inside host_.received, so it only enqueues. The posted flush covers a
  // burst: ten texts queued in one handler go out with one flush.
  void queue(const std::shared_ptr<QuicConnection>& c, const std::string& text) {
    if (c->dead) return;
    auto frame = BuildFrame(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!frame) return;
    // A peer that stops reading does not get to grow our memory: it loses the connection.
    if (c->out.retained_bytes() + frame->size() > options_.maxQueuedBytes) {
      // Posted, since drop calls host_.closed and the host is still in its own call here. Several
      // posts may pile up; the dead check lets only the first act.
      asio::post(io_, [this, weak = std::weak_ptr<QuicConnection>(c)] {
        if (auto strong = weak.lock(); strong && !strong->dead) closeWithError(strong);
      });
      return;
    }
    c->out.Enqueue(std::move(*frame));
    if (c->flushPosted) return;
    c->flushPosted = true;
    asio::post(io_, [this, weak = std::weak_ptr<QuicConnection>(c)] {
      auto strong = weak.lock();
      if (!strong || strong->dead) return;
      strong->flushPosted = false;
      flush(*strong);
      arm(strong);
    });
  }

  void sendPacket(QuicConnection& c, const uint8_t* data, size_t size) {
    boost::system::error_code ec;
    socket_.send_to(asio::buffer(data, size), c.peer, 0, ec);
  }

  // Writes queued stream bytes first, then whatever else ngtcp2 has to send, such as acks and
  // handshake data. The second part also runs with nothing queued or the stream blocked.
  void flush(QuicConnection& c) {
    uint8_t packet[1500];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info info;
    bool blocked = false;
    while (c.stream >= 0 && !c.out.empty() && !blocked) {
      bool wroteOther = false;
      size_t taken = c.out.Drain([&](const uint8_t* data, size_t size) -> long {
        ngtcp2_vec vec{const_cast<uint8_t*>(data), size};
        ngtcp2_ssize accepted = -1;
        ngtcp2_ssize n = ngtcp2_conn_writev_stream(c.conn, &ps.path, &info, packet, sizeof packet, &accepted, 0,
                                                   c.stream, &vec, 1, MonotonicNs());
        if (n <= 0) {
          blocked = true;  // flow control or congestion: the rest goes with a later ack
          return 0;
        }
        sendPacket(c, packet, static_cast<size_t>(n));
        if (accepted <= 0) wroteOther = true;  // a retransmission or acks went first
        return accepted > 0 ? static_cast<long>(accepted) : 0;
      });
      // Goes round again when a packet carried no stream bytes, as the data still waits; with
      // nothing written at all it stops.
      if (taken == 0 && !wroteOther) break;
    }
    for (;;) {
      ngtcp2_ssize n = ngtcp2_conn_writev_stream(c.conn, &ps.path, &info, packet, sizeof packet, nullptr, 0, -1,
                                                 nullptr, 0, MonotonicNs());
      if (n <= 0) break;
      sendPacket(c, packet, static_cast<size_t>(n));
    }
    ngtcp2_conn_update_pkt_tx_time(c.conn, MonotonicNs());
  }

  // expires_after cancels the earlier wait, whose handler returns on its error, so waits do not
  // pile up. A deadline already past gives a wait of 0, and UINT64_MAX means ngtcp2 has none.
  void arm(const std::shared_ptr<QuicConnection>& c) {
    ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(c->conn);
    if (expiry == UINT64_MAX) return;
    ngtcp2_tstamp now = MonotonicNs();
    auto wait = std::chrono::nanoseconds(expiry > now ? expiry - now : 0);
    c->timer.expires_after(wait);
    c->timer.async_wait([this, weak = std::weak_ptr<QuicConnection>(c)](boost::system::error_code ec) {
      auto strong = weak.lock();
      if (ec || !strong || strong->dead) return;
      if (ngtcp2_conn_handle_expiry(strong->conn, MonotonicNs()) != 0) {
        drop(strong);  // idle time-out or lost peer
        return;
      }
      flush(*strong);
      arm(strong);
    });
  }

  void closeWithError(const std::shared_ptr<QuicConnection>& c) {
    uint8_t packet[1500];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info info;
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    ngtcp2_connection_close_error_set_application_error(&error, 1, nullptr, 0);
    ngtcp2_ssize n =
        ngtcp2_conn_write_connection_close(c->conn, &ps.path, &info, packet, sizeof packet, &error, MonotonicNs());
    if (n > 0) sendPacket(*c, packet, static_cast<size_t>(n));
    drop(c);
  }

  // Acts once per connection, as dead is set before the host is called. Callers pass their own
  // shared_ptr, never the one in the map, which erase destroys. An id of 0 means the host never
  // heard of the connection.
  void drop(const std::shared_ptr<QuicConnection>& c) {
    if (c->dead) return;
    c->dead = true;
    c->timer.cancel();
    connections_.erase(c->peer);
    if (c->id) host_.closed(c->id);
    release(*c);
  }

  // conn goes before the session it uses. Nulling both makes a second call do nothing.
  static void release(QuicConnection& c) {
    if (c.conn) ngtcp2_conn_del(c.conn);
    if (c.session) gnutls_deinit(c.session);
    c.conn = nullptr;
    c.session = nullptr;
  }

  asio::io_context& io_;
  Options options_;
  RoomdCarrierHost host_;
  gnutls_certificate_credentials_t credentials_ = nullptr;
  udp::socket socket_;
  udp::endpoint local_;
  udp::endpoint from_;
  // Larger than any UDP payload, so no datagram is cut short.
  std::array<uint8_t, 65536> buffer_{};
  // Keyed by sender endpoint, not by QUIC connection id: packets from a changed address do not
  // reach the old entry.
  std::map<udp::endpoint, std::shared_ptr<QuicConnection>> connections_;
  uint16_t port_ = 0;
};

RoomdQuicListener::RoomdQuicListener(asio::io_context& io, Options options, RoomdCarrierHost host)
    : impl_(std::make_unique<Impl>(io, std::move(options), std::move(host))) {}

RoomdQuicListener::~RoomdQuicListener() = default;

bool RoomdQuicListener::start(std::string* error) { return impl_->start(error); }

uint16_t RoomdQuicListener::port() const { return impl_->port(); }
