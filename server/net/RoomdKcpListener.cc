/*
 * Serves signalling connections over KCP on one UDP socket, driven by handlers on the given
 * io_context. A datagram is matched to a session by its sender's endpoint and fed to that
 * session's KCP state; the complete messages that come out are decoded through the envelope and
 * handed to the host. Texts from the host take the reverse path and leave through KCP's output
 * callback. A repeating timer runs KCP's retransmissions, sends pings and ends idle sessions.
 * Sessions have no lock, so the host must call its senders on the thread that runs the handlers.
 */
#include <utility>  // before Asio: g++ 12 in C++20 needs it first

#include "server/net/RoomdKcpListener.h"

#include <boost/asio.hpp>

#include <array>
#include <chrono>
#include <map>
#include <optional>

#include "cindra_core/depends/kcp/ikcp.h"
#include "server/net/RoomdKcpEnvelope.h"

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

constexpr uint8_t kData = 1;
constexpr uint8_t kPing = 10;
constexpr uint8_t kPong = 11;
constexpr uint8_t kClose = 12;
constexpr uint8_t kFail = 13;
constexpr int kMtu = 548;
constexpr int kWindow = 2048;
constexpr size_t kKcpHeader = 24;
constexpr int64_t kUpdateMs = 10;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

class RoomdKcpListener::Impl {
 public:
  // The KCP state holds a raw pointer to its session as the callback argument, so it must not
  // outlive it. It is released by hand: in drop, or in the Impl destructor.
  struct Session {
    udp::endpoint peer;
    uint32_t conv = 0;
    ikcpcb* kcp = nullptr;
    uint64_t id = 0;
    int64_t lastHeardMs = 0;
    int64_t lastPingMs = 0;
    bool dead = false;
    Impl* owner = nullptr;
  };

  Impl(asio::io_context& io, Options options, RoomdCarrierHost host)
      : io_(io), options_(std::move(options)), host_(std::move(host)), socket_(io), timer_(io) {}
  // Dropped sessions have already left the map, so nothing is released twice. The host gets no
  // closed call here.
  ~Impl() {
    for (auto& [peer, s] : sessions_) ikcp_release(s->kcp);
  }

  bool start(std::string* error) {
    auto envelope = RoomdKcpEnvelope::make(options_.envelopeKeys);
    if (!envelope) {
      if (error) *error = "kcp: ten envelope keys of 1 to 32 characters are required";
      return false;
    }
    envelope_.emplace(std::move(*envelope));
    boost::system::error_code ec;
    auto address = asio::ip::make_address(options_.listen, ec);
    if (ec) {
      if (error) *error = "kcp: listen address: " + ec.message();
      return false;
    }
    udp::endpoint endpoint(address, options_.port);
    socket_.open(endpoint.protocol(), ec);
    if (!ec) socket_.bind(endpoint, ec);
    // A full send buffer then gives an error instead of stalling the thread; KCP resends what was
    // lost.
    if (!ec) socket_.non_blocking(true, ec);
    if (ec) {
      if (error) *error = "kcp: bind: " + ec.message();
      return false;
    }
    // With port 0 the system picks one, so the real number is read back.
    port_ = socket_.local_endpoint().port();
    receive();
    tick();
    return true;
  }

  uint16_t port() const { return port_; }

 private:
  static int output(const char* buffer, int length, ikcpcb*, void* user) {
    auto* s = static_cast<Session*>(user);
    boost::system::error_code ec;
    s->owner->socket_.send_to(asio::buffer(buffer, static_cast<size_t>(length)), s->peer, 0, ec);
    return 0;
  }

  // The 32-bit value wraps after about 49.7 days; KCP compares times by signed difference, so it
  // carries on across the wrap.
  static uint32_t kcpClock() { return static_cast<uint32_t>(nowMs()); }

  // buffer_ and from_ serve every receive in turn, so the next one starts only after onDatagram is
  // done with them. A cancelled receive ends the loop; other errors do not.
  void receive() {
    socket_.async_receive_from(asio::buffer(buffer_), from_, [this](boost::system::error_code ec, size_t n) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) onDatagram(reinterpret_cast<const char*>(buffer_.data()), n, from_);
      receive();
    });
  }

  void tick() {
    timer_.expires_after(std::chrono::milliseconds(kUpdateMs));
    timer_.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      int64_t now = nowMs();
      // drop erases from sessions_, so idle sessions are collected first and dropped after the
      // loop.
      std::vector<std::shared_ptr<Session>> gone;
      for (auto& [peer, s] : sessions_) {
        if (now - s->lastHeardMs > options_.idleTimeoutMs) {
          gone.push_back(s);
          continue;
        }
        // Pings keep the client's acknowledgements coming: its datagrams are how we know it is there.
        if (now - s->lastPingMs >= options_.pingIntervalMs) {
          s->lastPingMs = now;
          command(*s, kPing);
        }
        ikcp_update(s->kcp, kcpClock());
      }
      for (auto& s : gone) drop(s);
      tick();
    });
  }

  // A session for a first datagram that KCP takes; registered with the core only then.
  std::shared_ptr<Session> open(const udp::endpoint& from, uint32_t conv, const char* data, size_t size) {
    auto s = std::make_shared<Session>();
    s->peer = from;
    s->conv = conv;
    s->owner = this;
    s->kcp = ikcp_create(conv, s.get());
    if (!s->kcp) return nullptr;
    ikcp_setoutput(s->kcp, output);
    ikcp_wndsize(s->kcp, kWindow, kWindow);
    ikcp_nodelay(s->kcp, 1, 20, 2, 1);
    ikcp_setmtu(s->kcp, kMtu);
    // KCP flushes nothing until its first update, and sending may start as soon as the host has
    // the sender.
    ikcp_update(s->kcp, kcpClock());
    if (ikcp_input(s->kcp, data, static_cast<long>(size)) < 0) {
      ikcp_release(s->kcp);
      return nullptr;
    }
    s->lastHeardMs = s->lastPingMs = nowMs();
    sessions_[from] = s;
    // The host may keep its sender longer than the session lives; the weak pointer turns late
    // calls into no-ops.
    std::weak_ptr<Session> weak = s;
    s->id = host_.opened([this, weak](const std::string& text) {
      if (auto strong = weak.lock(); strong && !strong->dead) sendText(strong, text);
    });
    return s;
  }

  void onDatagram(const char* data, size_t size, const udp::endpoint& from) {
    if (size < kKcpHeader) return;
    uint32_t conv = ikcp_getconv(data, static_cast<long>(size));
    auto it = sessions_.find(from);
    std::shared_ptr<Session> s = it != sessions_.end() ? it->second : nullptr;
    if (s && s->conv != conv) {
      // The client's address came back with a new conversation: the old one is over.
      drop(s);
      s = nullptr;
    }
    if (!s) {
      s = open(from, conv, data, size);
      if (!s) return;
    } else if (ikcp_input(s->kcp, data, static_cast<long>(size)) < 0) {
      return;
    }
    // Reached only by input that KCP accepted, so a rejected datagram does not put off the idle
    // timeout.
    s->lastHeardMs = nowMs();
    host_.alive(s->id);
    readMessages(s);
    // Sends acknowledgements now rather than at a later tick; after a drop kcp is null.
    if (!s->dead) ikcp_flush(s->kcp);
  }

  void readMessages(const std::shared_ptr<Session>& s) {
    std::vector<std::string> texts;
    bool closing = false;
    std::vector<char> message;
    for (;;) {
      int size = ikcp_peeksize(s->kcp);
      if (size < 0) break;
      message.resize(static_cast<size_t>(size) + 1);
      int n = ikcp_recv(s->kcp, message.data(), static_cast<int>(message.size()));
      if (n <= 0) continue;
      uint8_t header = static_cast<uint8_t>(message[0]);
      // The low four bits hold the command and the high four must be zero: 0x0b is a pong, 0x1b is
      // skipped. A pong needs no branch, since its datagram already refreshed lastHeardMs.
      if (header > 15) continue;  // a version of the header we do not know
      uint8_t cmd = header & 0x0f;
      if (cmd == 0 || cmd == kData) {
        auto text = envelope_->decode(message.data() + 1, static_cast<size_t>(n - 1));
        if (text) texts.push_back(std::move(*text));
      } else if (cmd == kPing) {
        command(*s, kPong);
      } else if (cmd == kClose || cmd == kFail) {
        closing = true;
        break;
      }
    }
    // Texts read ahead of a close are still delivered, because the drop waits until after this
    // loop.
    for (const auto& text : texts) {
      if (s->dead) return;
      host_.received(s->id, text);
    }
    if (closing) drop(s);
  }

  void command(Session& s, uint8_t cmd) {
    char byte = static_cast<char>(cmd);
    ikcp_send(s.kcp, &byte, 1);
    ikcp_flush(s.kcp);
  }

  void sendText(const std::shared_ptr<Session>& s, const std::string& text) {
    std::string message(1, static_cast<char>(kData));
    message += envelope_->encode(text);
    if (ikcp_send(s->kcp, message.data(), static_cast<int>(message.size())) < 0) return;  // over the window
    // A peer that stops acknowledging does not get to grow our memory: it loses the conversation.
    if (ikcp_waitsnd(s->kcp) > 4 * kWindow) {
      // Posted rather than called, because drop would call the host's closed from inside the
      // host's own send. The limit is 4 * 2048 = 8192 segments queued or unacknowledged.
      asio::post(io_, [this, weak = std::weak_ptr<Session>(s)] {
        if (auto strong = weak.lock()) drop(strong);
      });
      return;
    }
    ikcp_flush(s->kcp);
  }

  void drop(const std::shared_ptr<Session>& s) {
    if (s->dead) return;
    // Set before the host hears of it, so a text sent from inside closed is ignored and a second
    // drop does nothing.
    s->dead = true;
    auto it = sessions_.find(s->peer);
    if (it != sessions_.end() && it->second == s) sessions_.erase(it);
    host_.closed(s->id);
    ikcp_release(s->kcp);
    s->kcp = nullptr;
  }

  asio::io_context& io_;
  Options options_;
  RoomdCarrierHost host_;
  udp::socket socket_;
  asio::steady_timer timer_;
  std::optional<RoomdKcpEnvelope> envelope_;
  udp::endpoint from_;
  std::array<uint8_t, 65536> buffer_{};
  std::map<udp::endpoint, std::shared_ptr<Session>> sessions_;
  uint16_t port_ = 0;
};

RoomdKcpListener::RoomdKcpListener(asio::io_context& io, Options options, RoomdCarrierHost host)
    : impl_(std::make_unique<Impl>(io, std::move(options), std::move(host))) {}

RoomdKcpListener::~RoomdKcpListener() = default;

bool RoomdKcpListener::start(std::string* error) { return impl_->start(error); }

uint16_t RoomdKcpListener::port() const { return impl_->port(); }
