// Beast stays in this translation unit.
#include <utility>

#include "platform/net/web_socket_client.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <arpa/inet.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/net/url.h"

namespace platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Guards the two defaults below. It is taken only while no client's mutex_ is held, so the two
// kinds of lock never nest. The queue is looked up for each event without a queue of its own, the
// CA file at each open.
std::mutex g_defaults_mutex;
EventQueue g_default_queue;
std::string g_default_ca_file;

bool IsIpLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// One I/O thread per session; it ends once the session has torn down. The client joins it before it
// lets the session go, so a session never outlives its owner.
struct IoThread {
  asio::io_context ioc;
  // Keeps run() from returning while a session has nothing pending. Teardown resets it, and the
  // thread ends once the remaining handlers have run.
  asio::executor_work_guard<asio::io_context::executor_type> guard{ioc.get_executor()};
  std::thread thread;

  static std::shared_ptr<IoThread> Start() {
    auto io = std::make_shared<IoThread>();
    // The thread holds its own reference, so the context outlives run(). If that reference is the
    // last one, the destructor runs on this very thread and Join detaches.
    io->thread = std::thread([io] { io->ioc.run(); });
    return io;
  }
  // From the thread itself (an owner released inside an inline event) it can only be let go: false.
  bool Join() {
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
      return false;
    }
    if (thread.joinable()) thread.join();
    return !thread.joinable();
  }
  ~IoThread() { Join(); }
};

// What a session reports back to its client.
struct SessionEvents {
  std::function<void(const std::string& protocol)> opened;
  std::function<void(const Error&)> failed;
  std::function<void(const std::string&)> message;
  std::function<void(int, const std::string&, bool)> closed;
};

// Hides the TLS template parameter, so that the client can hold either kind of session in one
// pointer.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void Start() = 0;
  virtual void Send(std::string text) = 0;
  virtual void Close() = 0;
  virtual void Abort() = 0;
};

// The code may be the bare number of a Boost error, whose category is lost here; the description
// is what tells equal numbers apart.
Error MakeError(int64_t code, const std::string& description) {
  Error e;
  e.domain = WebSocketClient::kErrorDomain;
  e.code = code;
  e.userInfo["NSLocalizedDescription"] = description;
  return e;
}

// One connection attempt and its life. Start leads through lookup, connect, the TLS handshake if
// kTls is set, and the upgrade; then a read loop runs, with writes beside it. The public methods
// only post to the strand, and the handlers run there too, so the members need no mutex. Each
// handler holds a shared pointer to the session, which therefore lives until its last operation
// has completed.
template <bool kTls>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<kTls>> {
  using Lowest = beast::tcp_stream;
  using Next = std::conditional_t<kTls, beast::ssl_stream<Lowest>, Lowest>;
  using Stream = websocket::stream<Next>;

 public:
  Session(std::shared_ptr<IoThread> io, Url url, WebSocketOptions options, SessionEvents events)
      : io_(std::move(io)),
        url_(std::move(url)),
        options_(std::move(options)),
        events_(std::move(events)),
        strand_(asio::make_strand(io_->ioc)),
        resolver_(strand_),
        ssl_ctx_(ssl::context::tls_client) {
    if constexpr (kTls) {
      ssl_ctx_.set_default_verify_paths();
      // The file adds to the system's certificates and does not replace them.
      if (!options_.caFile.empty()) {
        boost::system::error_code ec;
        ssl_ctx_.load_verify_file(options_.caFile, ec);
      }
      ssl_ctx_.set_verify_mode(ssl::verify_peer);
      // Built last, because a TLS stream takes over the context's verify mode when it is created;
      // a later change of the context would not reach it.
      ws_.emplace(strand_, ssl_ctx_);
    } else {
      ws_.emplace(strand_);
    }
  }

  void Start() override {
    auto self = this->shared_from_this();
    asio::post(strand_, [self] { self->DoResolve(); });
  }

  void Send(std::string text) override {
    auto self = this->shared_from_this();
    asio::post(strand_, [self, text = std::move(text)]() mutable {
      self->queue_.push_back(std::move(text));
      // Only one write may be in flight on the stream. While one runs, its completion handler
      // picks up the new text.
      if (!self->writing_) self->DoWrite();
    });
  }

  void Close() override {
    auto self = this->shared_from_this();
    asio::post(strand_, [self] {
      if (self->done_) return;
      // Before the upgrade there is no WebSocket to close politely, so the connection is dropped
      // and no event is sent.
      if (!self->open_) {
        self->done_ = true;
        self->Teardown();
        return;
      }
      // The closing handshake may be started only once.
      if (self->closing_) return;
      self->closing_ = true;
      self->ws_->async_close(websocket::close_code::normal, [self](beast::error_code ec) {
        if (ec) self->Finish(ec);
        // Otherwise the pending read ends with error::closed and reports the close.
      });
    });
  }

  void Abort() override {
    auto self = this->shared_from_this();
    asio::post(strand_, [self] {
      // Set without looking at its old value: handlers cancelled by the teardown then find it true
      // and report nothing.
      self->done_ = true;
      self->Teardown();
    });
  }

 private:
  Lowest& lowest() { return beast::get_lowest_layer(*ws_); }

  // Cancels what is pending and lets the I/O thread end. Callers set done_ first, because the
  // cancelled handlers still run and would otherwise report their aborts as failures.
  void Teardown() {
    boost::system::error_code ignored;
    // The stream's own timer (a closing handshake's time-out) would keep the thread for up to 30 s.
    ws_->set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(),
                                                    false});
    resolver_.cancel();
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().close();
    io_->guard.reset();
  }

  void Fail(const Error& error) {
    if (done_) return;
    done_ = true;
    events_.failed(error);
    Teardown();
  }

  // Turns the end of a read, write or close into one final event. A completed closing handshake is
  // a clean close with the reported code; an abort during our own close is an unclean one with the
  // normal code; anything else is a failure. Several operations may fail together, and done_ lets
  // only the first one through.
  void Finish(beast::error_code ec) {
    if (done_) return;
    if (ec == websocket::error::closed) {
      done_ = true;
      const auto& reason = ws_->reason();
      events_.closed(static_cast<int>(reason.code), std::string(reason.reason.c_str()), true);
      Teardown();
      return;
    }
    if (ec == asio::error::operation_aborted && closing_) {
      done_ = true;
      events_.closed(websocket::close_code::normal, "", false);
      Teardown();
      return;
    }
    Fail(MakeError(ec.value(), ec.message()));
  }

  void DoResolve() {
    if (done_) return;
    auto self = this->shared_from_this();
    int port = url_.port.value_or(kTls ? 443 : 80);
    // A single deadline is set before the lookup and not renewed, so connecting, TLS and the
    // upgrade share what is left. With 10000 ms and a lookup of 4 s, 6 s remain for them.
    lowest().expires_after(std::chrono::milliseconds(options_.connectTimeoutMs));
    resolver_.async_resolve(url_.host, std::to_string(port),
                            [self](beast::error_code ec, tcp::resolver::results_type results) {
                              if (ec) return self->Fail(MakeError(ec.value(), "host lookup failed: " + ec.message()));
                              self->DoConnect(results);
                            });
  }

  void DoConnect(const tcp::resolver::results_type& results) {
    if (done_) return;
    auto self = this->shared_from_this();
    lowest().async_connect(results, [self](beast::error_code ec, const tcp::endpoint&) {
      if (ec) return self->Fail(MakeError(ec.value(), "connect failed: " + ec.message()));
      // Small signalling messages go out at once, not after the peer's delayed ACK.
      beast::error_code ignored;
      self->lowest().socket().set_option(tcp::no_delay(true), ignored);
      if constexpr (kTls) {
        self->DoTlsHandshake();
      } else {
        self->DoUpgrade();
      }
    });
  }

  void DoTlsHandshake() {
    if constexpr (kTls) {
      auto self = this->shared_from_this();
      // The expected name has to be set before the handshake. The chain check alone would accept a
      // valid certificate issued for some other host.
      SSL* ssl = ws_->next_layer().native_handle();
      X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
      // An address is matched against the certificate's IP entries, and no server name is sent,
      // since that TLS extension carries host names only.
      if (IsIpLiteral(url_.host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, url_.host.c_str());
      } else {
        SSL_set_tlsext_host_name(ssl, url_.host.c_str());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, url_.host.c_str(), 0);
      }
      ws_->next_layer().async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
        if (ec) {
          Error e = MakeError(ec.value(), "TLS handshake failed: " + ec.message());
          long verify = SSL_get_verify_result(self->ws_->next_layer().native_handle());
          // If the certificate was the cause, its specific verify error replaces the general
          // handshake message.
          if (verify != X509_V_OK) {
            e.userInfo["NSLocalizedDescription"] =
                std::string("server certificate rejected: ") + X509_verify_cert_error_string(verify);
          }
          return self->Fail(e);
        }
        self->DoUpgrade();
      });
    }
  }

  void DoUpgrade() {
    // An abort may have run on the strand between the previous step and this one.
    if (done_) return;
    auto self = this->shared_from_this();
    std::string protocols;
    for (const auto& p : options_.subprotocols) {
      // Two protocols "a" and "b" are sent as "a, b" in one header.
      if (!protocols.empty()) protocols += ", ";
      protocols += p;
    }
    ws_->set_option(websocket::stream_base::decorator([protocols](websocket::request_type& req) {
      if (!protocols.empty()) req.set(http::field::sec_websocket_protocol, protocols);
      req.set(http::field::user_agent, "mrtc-websocket");
    }));
    // Parse removed the brackets of an IPv6 literal, and the Host header needs them back: "::1"
    // with port 81 becomes "[::1]:81". The port is left out if the URL had none.
    std::string host = url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host;
    if (url_.port) host += ":" + std::to_string(*url_.port);
    ws_->async_handshake(response_, host, url_.target(), [self](beast::error_code ec) {
      if (ec) {
        Error e = MakeError(ec.value(), "upgrade failed: " + ec.message());
        unsigned status = self->response_.result_int();
        // A server that refuses the upgrade answers with an ordinary HTTP status such as 403; it
        // is passed on so that the delegate can tell a refusal from a network error.
        if (status != 0 && status != 101) e.userInfo[WebSocketClient::kHttpStatusKey] = status;
        return self->Fail(e);
      }
      // The connect deadline would otherwise cut the open connection when it expires. From here on
      // the WebSocket stream's own timeouts apply.
      beast::get_lowest_layer(*self->ws_).expires_never();
      self->ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
      // Must be true before DoWrite is called below, which does nothing on a session that is not
      // open.
      self->open_ = true;
      std::string chosen(self->response_[http::field::sec_websocket_protocol]);
      // Reported before the first read is started, so the open event is issued ahead of any
      // message.
      self->events_.opened(chosen);
      self->DoRead();
      if (!self->queue_.empty() && !self->writing_) self->DoWrite();
    });
  }

  // Keeps one read pending for the whole life of the connection. The stream handles pings and the
  // peer's close frame only while it reads, so this loop is also what notices the end.
  void DoRead() {
    auto self = this->shared_from_this();
    ws_->async_read(buffer_, [self](beast::error_code ec, size_t) {
      if (ec) return self->Finish(ec);
      // Binary messages are read and dropped.
      if (self->ws_->got_text() && !self->done_) {
        self->events_.message(beast::buffers_to_string(self->buffer_.data()));
      }
      // The buffer collects across reads; without this the next message would be appended to the
      // last one.
      self->buffer_.consume(self->buffer_.size());
      self->DoRead();
    });
  }

  void DoWrite() {
    if (!open_ || done_ || queue_.empty()) return;
    writing_ = true;
    auto self = this->shared_from_this();
    ws_->text(true);
    // The text stays in the queue until the write is done, because the buffer only points at its
    // bytes. Adding to the back of a deque does not move the elements already there.
    ws_->async_write(asio::buffer(queue_.front()), [self](beast::error_code ec, size_t) {
      self->writing_ = false;
      if (ec) return self->Finish(ec);
      self->queue_.pop_front();
      self->DoWrite();
    });
  }

  // Declared first and so destroyed last: the strand, the resolver and the stream below all use
  // its context.
  std::shared_ptr<IoThread> io_;
  Url url_;
  WebSocketOptions options_;
  SessionEvents events_;
  asio::strand<asio::io_context::executor_type> strand_;
  tcp::resolver resolver_;
  ssl::context ssl_ctx_;
  std::optional<Stream> ws_;
  websocket::response_type response_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool open_ = false;
  bool closing_ = false;
  bool done_ = false;
};

// Ties the public state to one session at a time. mutex_ guards everything that changes, but is
// released before a session is called, a thread is joined or a delegate runs. Each open gets a new
// generation number, and events that carry an older one are discarded.
class WebSocketClientImpl final : public WebSocketClient {
 public:
  WebSocketClientImpl(std::string url, WebSocketOptions options)
      : url_text_(std::move(url)), options_(std::move(options)) {}

  ~WebSocketClientImpl() override {
    std::shared_ptr<SessionBase> session;
    std::shared_ptr<IoThread> io;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      session = std::move(session_);
      io = std::move(io_);
    }
    End(std::move(session), std::move(io));
  }

  void setDelegate(std::weak_ptr<WebSocketDelegate> delegate) override {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(delegate);
  }

  void setEventQueue(EventQueue queue) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_ = std::move(queue);
  }

  void open() override {
    std::shared_ptr<SessionBase> old;
    std::shared_ptr<IoThread> old_io;
    std::shared_ptr<SessionBase> session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Opening again does nothing while a connection is starting or open. From kClosing it is
      // allowed, and the closing session is then aborted.
      if (state_ == ReadyState::kConnecting || state_ == ReadyState::kOpen) return;
      old = std::move(session_);
      old_io = std::move(io_);
      // Raised before the old session is stopped, so whatever that session still reports is
      // already out of date.
      ++generation_;
      state_ = ReadyState::kConnecting;
      protocol_.clear();
    }
    // Runs without mutex_: the old I/O thread may be waiting for that lock in Transition, and
    // joining it while holding the lock would deadlock.
    End(std::move(old), std::move(old_io));
    auto url = Url::Parse(url_text_);
    bool tls = url && url->scheme == "wss";
    if (!url || url->host.empty() || (url->scheme != "ws" && url->scheme != "wss")) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = ReadyState::kClosed;
      }
      // A bad URL is reported like any other failure, through the event queue. Without a queue the
      // delegate is called before open returns.
      Deliver(generation(), [](WebSocketDelegate& d) {
        d.webSocketDidFail(MakeError(-1, "unsupported or malformed WebSocket URL"));
      });
      return;
    }
    WebSocketOptions options = options_;
    // A CA file given for this client wins over the process-wide default.
    if (options.caFile.empty()) {
      std::lock_guard<std::mutex> lock(g_defaults_mutex);
      options.caFile = g_default_ca_file;
    }
    SessionEvents events = MakeEvents(generation());
    auto io = IoThread::Start();
    if (tls) {
      session = std::make_shared<Session<true>>(io, *url, options, std::move(events));
    } else {
      session = std::make_shared<Session<false>>(io, *url, options, std::move(events));
    }
    {
      // Stored before Start, so that close and sendString find the session as soon as its events
      // arrive.
      std::lock_guard<std::mutex> lock(mutex_);
      session_ = session;
      io_ = io;
    }
    session->Start();
  }

  bool sendString(const std::string& text, Error* error) override {
    std::shared_ptr<SessionBase> session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != ReadyState::kOpen) {
        if (error) *error = MakeError(2134, "Invalid State: Cannot call send: until connection is open");
        return false;
      }
      session = session_;
    }
    // True means that the text was handed over, not that it was sent; a later write error arrives
    // as an event.
    session->Send(text);
    return true;
  }

  void close() override {
    std::shared_ptr<SessionBase> session;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ == ReadyState::kClosed || state_ == ReadyState::kClosing) return;
      // An open connection waits in kClosing for its closed event. One that is still connecting
      // counts as closed at once, and the delegate hears nothing of it.
      state_ = state_ == ReadyState::kOpen ? ReadyState::kClosing : ReadyState::kClosed;
      session = session_;
    }
    if (session) session->Close();
  }

  ReadyState readyState() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
  }

  const std::string& url() const override { return url_text_; }

  std::string protocol() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return protocol_;
  }

  // Create sets this before handing the client out. Without it Deliver would find no client and
  // drop each event.
  std::weak_ptr<WebSocketClientImpl> weak_self;

 private:
  // Stops a session and waits for its thread, so that the session is freed here, not on it.
  static void End(std::shared_ptr<SessionBase> session, std::shared_ptr<IoThread> io) {
    // The abort has to come before the join, because the thread's work guard is released only by a
    // teardown.
    if (session) session->Abort();
    if (io && io->Join()) {
      // A thread that had ended before: what was posted since (the abort) runs here, so that no
      // queued block keeps the session, and through it the thread's context, alive.
      io->ioc.restart();
      io->ioc.run();
    }
  }

  uint64_t generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
  }

  // Events of an old session (before a re-open) are dropped. The I/O thread holds the client only
  // while it updates the state or looks the delegate up, never while a delegate runs: the client
  // must not be released there (it would have to join that very thread).
  SessionEvents MakeEvents(uint64_t gen) {
    std::weak_ptr<WebSocketClientImpl> weak = weak_self;
    SessionEvents e;
    e.opened = [weak, gen](const std::string& protocol) {
      if (Transition(weak, gen, ReadyState::kOpen, &protocol)) {
        Deliver(weak, gen, [](WebSocketDelegate& d) { d.webSocketDidOpen(); });
      }
    };
    e.failed = [weak, gen](const Error& error) {
      if (Transition(weak, gen, ReadyState::kClosed, nullptr)) {
        Deliver(weak, gen, [error](WebSocketDelegate& d) { d.webSocketDidFail(error); });
      }
    };
    e.message = [weak, gen](const std::string& text) {
      // Needs no state change; the generation check in Deliver alone decides whether the message
      // still counts.
      Deliver(weak, gen, [text](WebSocketDelegate& d) { d.webSocketDidReceiveMessage(text); });
    };
    e.closed = [weak, gen](int code, const std::string& reason, bool clean) {
      if (Transition(weak, gen, ReadyState::kClosed, nullptr)) {
        Deliver(weak, gen, [code, reason, clean](WebSocketDelegate& d) { d.webSocketDidClose(code, reason, clean); });
      }
    };
    return e;
  }

  static bool Transition(const std::weak_ptr<WebSocketClientImpl>& weak, uint64_t gen, ReadyState to,
                         const std::string* protocol) {
    auto self = weak.lock();
    if (!self) return false;
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (gen != self->generation_) return false;
    // A close during connecting has already set kClosed. An upgrade that completes just then must
    // not turn the state back to open.
    if (to == ReadyState::kOpen && self->state_ != ReadyState::kConnecting) return false;
    self->state_ = to;
    if (protocol) self->protocol_ = *protocol;
    return true;
  }

  void Deliver(uint64_t gen, std::function<void(WebSocketDelegate&)> call) { Deliver(weak_self, gen, std::move(call)); }

  // Works in two steps: it picks the queue now, but checks the generation and looks the delegate
  // up when the block runs. An event still queued when the client is re-opened is therefore
  // dropped, and one queued before setDelegate goes to the new delegate.
  static void Deliver(const std::weak_ptr<WebSocketClientImpl>& weak, uint64_t gen,
                      std::function<void(WebSocketDelegate&)> call) {
    EventQueue queue;
    {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard<std::mutex> lock(self->mutex_);
      queue = self->queue_;
    }
    if (!queue) {
      std::lock_guard<std::mutex> lock(g_defaults_mutex);
      queue = g_default_queue;
    }
    auto block = [weak, gen, call = std::move(call)] {
      std::shared_ptr<WebSocketDelegate> delegate;
      {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (gen != self->generation_) return;
        // The strong reference keeps the delegate alive during the call, while the one to the
        // client has ended with this scope.
        delegate = self->delegate_.lock();
      }
      if (delegate) call(*delegate);
    };
    if (queue) {
      queue(std::move(block));
    } else {
      // Without a queue the delegate runs right here, which for session events is the I/O thread.
      block();
    }
  }

  const std::string url_text_;
  const WebSocketOptions options_;
  mutable std::mutex mutex_;
  std::weak_ptr<WebSocketDelegate> delegate_;
  EventQueue queue_;
  ReadyState state_ = ReadyState::kClosed;
  std::string protocol_;
  // The first open makes this 1 and a re-open 2, so a late event of the first session, tagged 1,
  // no longer matches.
  uint64_t generation_ = 0;
  std::shared_ptr<SessionBase> session_;
  std::shared_ptr<IoThread> io_;
};

}  // namespace

std::shared_ptr<WebSocketClient> WebSocketClient::Create(const std::string& url, WebSocketOptions options) {
  auto client = std::make_shared<WebSocketClientImpl>(url, std::move(options));
  client->weak_self = client;
  return client;
}

void WebSocketClient::SetDefaultEventQueue(EventQueue queue) {
  std::lock_guard<std::mutex> lock(g_defaults_mutex);
  g_default_queue = std::move(queue);
}

void WebSocketClient::SetDefaultCaFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_defaults_mutex);
  g_default_ca_file = path;
}

}  // namespace platform::net
