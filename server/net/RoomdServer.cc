/*
 * Serves HTTP and WebSocket clients on one TCP port and, when configured, QUIC and KCP clients on
 * UDP ports, and links them all to one signalling core. A TCP client is read as HTTP first; an
 * upgrade turns it into a message loop, while other requests go to the HTTP handler. Texts from
 * the core find their connection by id, whatever the carrier. Once start has launched it, a single
 * thread runs the io_context and with it the core, so there are no locks; work from other threads
 * must be posted to it.
 */
#include <utility>  // before Asio: g++ 12 in C++20 needs it first

#include "server/net/RoomdServer.h"

#include "server/net/RoomdKcpListener.h"
#include "server/net/RoomdQuicListener.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <random>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Steady time, so setting the system clock cannot make sessions expire. It has no meaning as a
// date.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Matches one whole, case-sensitive item of a comma-separated header. For "a, janus-protocol" (17
// characters) the first item is "a"; then pos is 2 and the item becomes "janus-protocol" once its
// space is cut. Without a match pos would end at 18, past the size, which stops the loop.
bool offersSubprotocol(beast::string_view header, beast::string_view wanted) {
  size_t pos = 0;
  while (pos <= header.size()) {
    size_t comma = header.find(',', pos);
    if (comma == beast::string_view::npos) comma = header.size();
    beast::string_view item = header.substr(pos, comma - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item == wanted) return true;
    pos = comma + 1;
  }
  return false;
}

}  // namespace

class RoomdServer::Impl {
 public:
  class Connection {
   public:
    virtual ~Connection() = default;
    virtual void sendText(const std::string& text) = 0;
  };

  // core_ gets its copy of media before media_ moves it, as members are built in the order they
  // are declared. Media events may arrive on another thread, so each is posted to io_ with its
  // strings copied, because the references end with the call.
  Impl(Options options, std::shared_ptr<RoomMediaPlane> media)
      : options_(std::move(options)),
        tls_(asio::ssl::context::tls_server),
        acceptor_(io_),
        tickTimer_(io_),
        core_(
            options_.core, [this](RoomdSignalCore::ConnectionId id, const std::string& text) { deliver(id, text); },
            [this] { return rng_(); }, media),
        rng_(std::random_device{}()),
        media_(std::move(media)) {
    if (!media_) return;
    RoomMediaPlane::Events events;
    events.webrtcUp = [this](int64_t handle, const std::string& ip) {
      asio::post(io_, [this, handle, ip] { core_.mediaWebrtcUp(handle, ip); });
    };
    events.media = [this](int64_t handle, const std::string& type, bool receiving) {
      asio::post(io_, [this, handle, type, receiving] { core_.mediaEvent(handle, type, receiving); });
    };
    events.hangup = [this](int64_t handle, const std::string& reason) {
      asio::post(io_, [this, handle, reason] { core_.mediaHangup(handle, reason); });
    };
    events.alive = [this](int64_t handle, bool alive) {
      asio::post(io_, [this, handle, alive] { core_.mediaAlive(handle, alive); });
    };
    events.data = [this](int64_t handle, const std::string& label, const std::string& text) {
      asio::post(io_, [this, handle, label, text] { core_.mediaData(handle, label, text); });
    };
    media_->setEvents(std::move(events));
  }
  // Replaces the callbacks, which hold this, since the media plane may outlive the server.
  ~Impl() {
    if (media_) media_->setEvents({});
  }

  bool start(std::string* error);
  void stop();

  void deliver(RoomdSignalCore::ConnectionId id, const std::string& text) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    if (auto connection = it->second.lock()) connection->sendText(text);
  }
  // The id is in the map before the core hears of it, so a text sent from within connectionOpened
  // can be looked up. Ids start at 1, which leaves 0 for "none".
  RoomdSignalCore::ConnectionId opened(std::weak_ptr<Connection> connection) {
    auto id = ++nextConnection_;
    connections_[id] = std::move(connection);
    core_.connectionOpened(id, nowMs());
    return id;
  }
  // erase tells whether the id was still known, so a second close never reaches the core.
  void closed(RoomdSignalCore::ConnectionId id) {
    if (connections_.erase(id)) core_.connectionClosed(id, nowMs());
  }
  void received(RoomdSignalCore::ConnectionId id, const std::string& text) { core_.receive(id, text, nowMs()); }
  RoomdServer::HttpResponse http(const RoomdServer::HttpRequest& request) {
    if (httpHandler_) return httpHandler_(request);
    return {};
  }

  void accept();
  void scheduleTick();
  RoomdCarrierHost carrierHost();
  bool startCarriers(std::string* error);

  Options options_;
  // Before the io_context: connections still queued in it hold the context until it goes.
  asio::ssl::context tls_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  asio::steady_timer acceptRetry_{io_};
  asio::steady_timer tickTimer_;
  bool useTls_ = false;
  RoomdSignalCore core_;
  std::mt19937_64 rng_;
  std::shared_ptr<RoomMediaPlane> media_;
  HttpHandler httpHandler_;
  // Weak, so the map keeps no client alive: a WebSocket connection lives by its pending handlers,
  // the other kinds by carrierConnections_.
  std::map<RoomdSignalCore::ConnectionId, std::weak_ptr<Connection>> connections_;
  // Connections of the other carriers, kept here: their listeners hold only the core's ids.
  std::map<RoomdSignalCore::ConnectionId, std::shared_ptr<Connection>> carrierConnections_;
  std::unique_ptr<RoomdQuicListener> quic_;
  std::unique_ptr<RoomdKcpListener> kcp_;
  RoomdSignalCore::ConnectionId nextConnection_ = 0;
  std::thread thread_;
  uint16_t port_ = 0;
};

namespace {

// One TCP client, plain or TLS by NextLayer. Each pending operation holds a shared pointer to the
// object, so it must be made by make_shared, and it disappears when a handler returns without
// starting another operation.
template <class NextLayer>
class WsConnection : public RoomdServer::Impl::Connection,
                     public std::enable_shared_from_this<WsConnection<NextLayer>> {
 public:
  template <class... Args>
  WsConnection(RoomdServer::Impl* server, Args&&... args) : server_(server), ws_(std::forward<Args>(args)...) {}

  void run() {
    if constexpr (std::is_same_v<NextLayer, beast::tcp_stream>) {
      readRequest();
    } else {
      beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
      ws_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                       [self = this->shared_from_this()](beast::error_code ec) {
                                         if (!ec) self->readRequest();
                                       });
    }
  }

  void sendText(const std::string& text) override {
    // A peer that stops reading does not get to grow our memory: it loses the connection.
    if (outbox_.size() >= kMaxQueued) {
      // Closing the socket makes the pending read fail, and readMessage then reports the close.
      // Clearing open_ keeps this from happening twice.
      if (open_) {
        open_ = false;
        beast::get_lowest_layer(ws_).close();
      }
      return;
    }
    // The front entry is the one being written, so a size of 1 after the push means no write is
    // running; a WebSocket stream allows one at a time.
    outbox_.push_back(text);
    if (outbox_.size() == 1 && open_) writeNext();
  }

 private:
  // A parser serves one message, so each request gets a new one, while buffer_ stays: it may
  // already hold the start of the next request. The body limit must be set before reading.
  void readRequest() {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(30));
    parser_.emplace();
    parser_->body_limit(server_->options_.maxHttpBody);
    http::async_read(ws_.next_layer(), buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onRequest(ec); });
  }

  void onRequest(beast::error_code ec) {
    if (ec) return;
    auto request = parser_->release();
    if (websocket::is_upgrade(request)) {
      if (!offersSubprotocol(request[http::field::sec_websocket_protocol], RoomdServer::kSubprotocol)) {
        respond(request, {400, "text/plain", "subprotocol janus-protocol required\n"}, false);
        return;
      }
      // The WebSocket layer has its own time-outs, set on the next line; the TCP deadline from
      // readRequest would otherwise cut a healthy connection after 30 seconds.
      beast::get_lowest_layer(ws_).expires_never();
      ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
      ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
        response.set(http::field::sec_websocket_protocol, RoomdServer::kSubprotocol);
      }));
      ws_.read_message_max(256 * 1024);
      ws_.text(true);
      ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
      return;
    }
    // The body is moved out, but the headers and version stay in request for respond and
    // keep_alive. The handler runs on the network thread, so a slow one holds up every client.
    RoomdServer::HttpRequest view{std::string(request.method_string()), std::string(request.target()),
                                  std::string(request[http::field::content_type]), std::move(request.body())};
    respond(request, server_->http(view), request.keep_alive());
  }

  // The completion handler owns response because async_write only refers to it. prepare_payload
  // comes after the body is set, as it derives Content-Length from it.
  void respond(const http::request<http::string_body>& request, const RoomdServer::HttpResponse& answer,
               bool keepAlive) {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status),
                                                                         request.version());
    response->set(http::field::content_type, answer.contentType);
    response->body() = answer.body;
    response->keep_alive(keepAlive);
    response->prepare_payload();
    http::async_write(ws_.next_layer(), *response,
                      [self = this->shared_from_this(), response, keepAlive](beast::error_code ec, size_t) {
                        if (!ec && keepAlive) {
                          self->readRequest();
                        } else {
                          self->shutdown();
                        }
                      });
  }

  void shutdown() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  void onAccept(beast::error_code ec) {
    if (ec) return;
    open_ = true;
    id_ = server_->opened(this->weak_from_this());
    if (!outbox_.empty()) writeNext();
    readMessage();
  }

  // Keeps one read pending, so texts reach the core in order. message_ is emptied before the next
  // read, which would otherwise append to the old text.
  void readMessage() {
    ws_.async_read(message_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->open_ = false;
        self->server_->closed(self->id_);
        return;
      }
      std::string text = beast::buffers_to_string(self->message_.data());
      self->message_.consume(self->message_.size());
      self->server_->received(self->id_, text);
      self->readMessage();
    });
  }

  // async_write refers to the string in the deque, so it is popped only when the write is over;
  // push_back leaves the existing elements in place. After a failed write nothing more is started.
  void writeNext() {
    ws_.async_write(asio::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->writeNext();
    });
  }

  static constexpr size_t kMaxQueued = 4096;

  RoomdServer::Impl* server_;
  websocket::stream<NextLayer> ws_;
  beast::flat_buffer buffer_;
  beast::flat_buffer message_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::deque<std::string> outbox_;
  bool open_ = false;
  RoomdSignalCore::ConnectionId id_ = 0;
};

class CarrierConnection : public RoomdServer::Impl::Connection {
 public:
  explicit CarrierConnection(RoomdCarrierHost::Send send) : send_(std::move(send)) {}
  void sendText(const std::string& text) override { send_(text); }

 private:
  RoomdCarrierHost::Send send_;
};

}  // namespace

// In opened the local shared pointer keeps the connection alive until carrierConnections_ has it,
// as the id map holds only a weak one.
RoomdCarrierHost RoomdServer::Impl::carrierHost() {
  RoomdCarrierHost host;
  host.opened = [this](RoomdCarrierHost::Send send) {
    auto connection = std::make_shared<CarrierConnection>(std::move(send));
    auto id = opened(connection);
    carrierConnections_[id] = std::move(connection);
    return id;
  };
  host.closed = [this](uint64_t id) {
    closed(id);
    carrierConnections_.erase(id);
  };
  host.received = [this](uint64_t id, const std::string& text) { received(id, text); };
  host.alive = [this](uint64_t id) { core_.connectionAlive(id, nowMs()); };
  return host;
}

bool RoomdServer::Impl::startCarriers(std::string* error) {
  if (options_.quicPort >= 0) {
    // Checked before the cast, which would turn 70000 into 4464.
    if (options_.quicPort > 65535) {
      if (error) *error = "quic: port out of range";
      return false;
    }
    RoomdQuicListener::Options quic;
    quic.listen = options_.listen;
    quic.port = static_cast<uint16_t>(options_.quicPort);
    quic.tlsCert = options_.tlsCert;
    quic.tlsKey = options_.tlsKey;
    // Follows the session time-out but not below ten seconds: 60000 stays 60000, 4000 becomes
    // 10000.
    quic.idleTimeoutMs = std::max<int64_t>(options_.core.sessionTimeoutMs, 10000);
    quic_ = std::make_unique<RoomdQuicListener>(io_, quic, carrierHost());
    if (!quic_->start(error)) return false;
  }
  if (options_.kcpPort >= 0) {
    if (options_.kcpPort > 65535) {
      if (error) *error = "kcp: port out of range";
      return false;
    }
    RoomdKcpListener::Options kcp;
    kcp.listen = options_.listen;
    kcp.port = static_cast<uint16_t>(options_.kcpPort);
    kcp.envelopeKeys = options_.kcpEnvelopeKeys;
    // Often enough for the session time-out, which the pings' acknowledgements hold off.
    kcp.pingIntervalMs = std::clamp<int64_t>(options_.core.sessionTimeoutMs / 3, 10, 4000);
    // At least three ping intervals. A session time-out of 30000 gives a ping interval of 4000 and
    // an idle limit of 30000; one of 15 gives 10 and 30.
    kcp.idleTimeoutMs = std::max<int64_t>(options_.core.sessionTimeoutMs, 3 * kcp.pingIntervalMs);
    kcp_ = std::make_unique<RoomdKcpListener>(io_, kcp, carrierHost());
    if (!kcp_->start(error)) return false;
  }
  return true;
}

// One accept is pending at a time. A connection reset while queued is retried at once, other
// errors after 50 ms, so that a lasting failure does not spin the thread. A closed or aborted
// acceptor ends the loop.
void RoomdServer::Impl::accept() {
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or memory, or a connection reset while queued: the listener stays, and
      // tries again once handles may have been freed.
      acceptRetry_.expires_after(std::chrono::milliseconds(ec == asio::error::connection_aborted ? 0 : 50));
      acceptRetry_.async_wait([this](beast::error_code waited) {
        if (!waited) accept();
      });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);  // answers leave without waiting for an ACK
    if (useTls_) {
      std::make_shared<WsConnection<beast::ssl_stream<beast::tcp_stream>>>(this, std::move(socket), tls_)->run();
    } else {
      std::make_shared<WsConnection<beast::tcp_stream>>(this, std::move(socket))->run();
    }
    accept();
  });
}

// Aims at four ticks per session time-out, held between 10 and 1000 ms: 2000 gives 500, 60000
// gives 1000, 20 gives 10. The timer is set again after the tick, so ticks cannot overlap.
void RoomdServer::Impl::scheduleTick() {
  int64_t interval = std::clamp<int64_t>(options_.core.sessionTimeoutMs / 4, 10, 1000);
  tickTimer_.expires_after(std::chrono::milliseconds(interval));
  tickTimer_.async_wait([this](beast::error_code ec) {
    if (ec) return;
    core_.tick(nowMs());
    scheduleTick();
  });
}

// Everything is set up on the caller's thread, and the network thread starts last, so it finds the
// state complete. When a step fails, no thread is started.
bool RoomdServer::Impl::start(std::string* error) {
  beast::error_code ec;
  // Either path turns TLS on. With just one given, loading fails and start returns false instead
  // of falling back to clear text.
  if (!options_.tlsCert.empty() || !options_.tlsKey.empty()) {
    tls_.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    tls_.use_certificate_chain_file(options_.tlsCert, ec);
    if (!ec) tls_.use_private_key_file(options_.tlsKey, asio::ssl::context::pem, ec);
    if (ec) {
      if (error) *error = "tls: " + ec.message();
      return false;
    }
    useTls_ = true;
  }
  auto address = asio::ip::make_address(options_.listen, ec);
  if (ec) {
    if (error) *error = "listen address: " + ec.message();
    return false;
  }
  tcp::endpoint endpoint(address, options_.port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "bind: " + ec.message();
    return false;
  }
  port_ = acceptor_.local_endpoint().port();
  if (!startCarriers(error)) return false;
  accept();
  scheduleTick();
  thread_ = std::thread([this] { io_.run(); });
  return true;
}

// Does nothing when the thread never started or was already joined, so the destructor may follow
// an explicit stop. It must not run on the network thread, which cannot join itself. Handlers
// still queued are not run.
void RoomdServer::Impl::stop() {
  if (!thread_.joinable()) return;
  io_.stop();
  thread_.join();
}

RoomdServer::RoomdServer(Options options, std::shared_ptr<RoomMediaPlane> media)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(media))) {}

// The thread uses impl_, and destroying a joinable std::thread ends the program, so it is joined
// first.
RoomdServer::~RoomdServer() { stop(); }

void RoomdServer::setHttpHandler(HttpHandler handler) { impl_->httpHandler_ = std::move(handler); }

bool RoomdServer::start(std::string* error) { return impl_->start(error); }

void RoomdServer::stop() { impl_->stop(); }

uint16_t RoomdServer::port() const { return impl_->port_; }

uint16_t RoomdServer::quicPort() const { return impl_->quic_ ? impl_->quic_->port() : 0; }

uint16_t RoomdServer::kcpPort() const { return impl_->kcp_ ? impl_->kcp_->port() : 0; }

// Needs a running network thread and a caller on another one, or the wait may not end. Capturing
// by reference works because the caller stays here until the block is done.
void RoomdServer::runSync(const std::function<void(RoomdSignalCore&)>& block) {
  std::promise<void> done;
  asio::post(impl_->io_, [&] {
    block(impl_->core_);
    done.set_value();
  });
  done.get_future().wait();
}
