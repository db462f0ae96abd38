// Signalling carriers on loopback, in one run: round-trip time of a 200-byte text and the rate of
// 1 KB texts echoed back, for the QUIC socket (against the ngtcp2 test server), a WebSocket (the
// platform client against a Python echo server) and KCP (our KCP tuned as the signalling socket,
// two endpoints on UDP sockets).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cindra_core/depends/kcp/ikcp.h"
#include "cindra_core/source/quic/CindraQUIC.h"
#include "platform/net/web_socket_client.h"
#include "tests/support/child_process.h"
#include "tests/support/quic_test_server.h"
#include "tests/support/test_certs.h"

namespace {

using namespace std::chrono_literals;

// Counts echoed texts; Wait(n) returns once n have come back in total.
struct EchoCounter {
  std::mutex m;
  std::condition_variable cv;
  // A running total that is not reset between waits, so callers pass the total number sent so far,
  // not the size of the last batch.
  uint64_t got = 0;
  void Add() {
    std::lock_guard<std::mutex> lock(m);
    ++got;
    cv.notify_all();
  }
  bool Wait(uint64_t n) {
    std::unique_lock<std::mutex> lock(m);
    // The condition is checked under the lock before sleeping, so an echo that arrived before the
    // call still counts. After 10 seconds without enough echoes the result is false. In Throughput
    // the second burst waits for 200, not 100.
    return cv.wait_for(lock, 10s, [&] { return got >= n; });
  }
};

// What the benchmarks need from a transport: Send passes a text on, and the implementation calls
// echoes.Add() for each text that comes back, on whichever thread receives it.
class Carrier {
 public:
  virtual ~Carrier() = default;
  virtual bool Send(const std::string& text) = 0;
  EchoCounter echoes;
};

// QUIC -----------------------------------------------------------------------------------------
class QuicCarrier : public Carrier, public cindra::CindraQUICDelegate {
 public:
  static std::shared_ptr<QuicCarrier> Make() {
    // The benchmark library may call a benchmark function several times, so the certificates are
    // made once per process and kept until it ends.
    static auto* pki = new testing_support::TestPki(testing_support::TestPki::Create());
    static std::string cert = pki->Issue("server", "IP:127.0.0.1");
    // The client must know the test authority before it connects, or it could not verify the
    // server's certificate.
    cindra::quic::QUICConn::set_ca_file(pki->caCert);
    auto c = std::make_shared<QuicCarrier>();
    c->server_ = std::make_unique<quic_test::QuicTestServer>(cert + ".pem", cert + ".key");
    c->socket_ = cindra::CindraQUIC::init(10000, 10000, "mrtc-protocol");
    // Set before connect, so that the open event finds its receiver.
    c->socket_->setDelegate(c);
    c->socket_->connect("127.0.0.1", c->server_->port());
    // The lock is declared after c and so is released before c goes away on the failing path,
    // which keeps the mutex alive while it is held.
    std::unique_lock<std::mutex> lock(c->m_);
    if (!c->cv_.wait_for(lock, 5s, [&] { return c->open_; })) return nullptr;
    return c;
  }
  ~QuicCarrier() override {
    if (socket_) socket_->close();
  }
  bool Send(const std::string& text) override { return socket_->send(text); }
  void onOpen(cindra::CindraQUIC*) override {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void onMessage(cindra::CindraQUIC*, const std::string&) override { echoes.Add(); }

 private:
  // Declared before the socket and so destroyed after it: the client goes first, its server last.
  std::unique_ptr<quic_test::QuicTestServer> server_;
  std::shared_ptr<cindra::CindraQUIC> socket_;
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// WebSocket ------------------------------------------------------------------------------------
std::string EchoScript() { return (std::filesystem::path(__FILE__).parent_path() / "quic_signalling_ws_echo.py").string(); }

class WsCarrier : public Carrier, public platform::net::WebSocketDelegate {
 public:
  static std::shared_ptr<WsCarrier> Make() {
    auto c = std::make_shared<WsCarrier>();
    c->server_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", EchoScript()});
    // The first line the script prints is its port. Waiting for it also ensures the server has
    // started before the client connects.
    auto port = c->server_->ReadLine(10s);
    if (!port) return nullptr;
    platform::net::WebSocketOptions o;
    o.subprotocols = {"janus-protocol"};
    c->ws_ = platform::net::WebSocketClient::Create("ws://127.0.0.1:" + *port + "/", o);
    // Runs each event directly on the thread that raises it. The benchmark thread blocks in waits
    // and runs no event loop that could deliver them.
    c->ws_->setEventQueue([](std::function<void()> f) { f(); });
    c->ws_->setDelegate(c);
    c->ws_->open();
    std::unique_lock<std::mutex> lock(c->m_);
    if (!c->cv_.wait_for(lock, 5s, [&] { return c->open_; })) return nullptr;
    return c;
  }
  ~WsCarrier() override {
    if (ws_) ws_->close();
  }
  bool Send(const std::string& text) override { return ws_->sendString(text, nullptr); }
  void webSocketDidOpen() override {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // A failed connection is not signalled here; Make notices it when open_ is still false after 5
  // seconds.
  void webSocketDidFail(const platform::Error&) override {}
  void webSocketDidReceiveMessage(const std::string&) override { echoes.Add(); }
  void webSocketDidClose(int, const std::string&, bool) override {}

 private:
  std::unique_ptr<testing_support::ChildProcess> server_;
  std::shared_ptr<platform::net::WebSocketClient> ws_;
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// KCP ------------------------------------------------------------------------------------------
uint32_t NowMs() {
  // KCP takes a 32-bit millisecond clock, so the cast keeps the low bits and the value wraps after
  // about 49.7 days.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

struct KcpEnd {
  int fd = -1;
  sockaddr_in peer{};
  ikcpcb* kcp = nullptr;
  std::mutex mu;  // guards kcp: the pump thread and senders share it

  // KCP calls this from within ikcp_update and ikcp_flush, so it runs with mu already held and
  // must not lock it. A failed sendto is ignored: to KCP it is a lost datagram that gets sent
  // again.
  static int Output(const char* buf, int len, ikcpcb*, void* user) {
    auto* e = static_cast<KcpEnd*>(user);
    sendto(e->fd, buf, len, 0, reinterpret_cast<sockaddr*>(&e->peer), sizeof e->peer);
    return 0;
  }
  void Init(uint32_t conv) {
    kcp = ikcp_create(conv, this);
    ikcp_setoutput(kcp, Output);
    ikcp_wndsize(kcp, 2048, 2048);
    ikcp_nodelay(kcp, 1, 20, 2, 1);
    // With KCP's 24-byte header, 548 leaves 524 bytes of payload: the 200-byte text fits one
    // segment and the 1024-byte text takes two. A burst of 100 such texts is 200 segments, well
    // inside the window of 2048.
    ikcp_setmtu(kcp, 548);
  }
  // Feeds datagrams, updates, and hands every received message to `on`.
  void Pump(const std::function<void(const char*, int)>& on) {
    pollfd p{fd, POLLIN, 0};
    // Waits up to 1 ms for a datagram before taking the lock, so senders are not held up
    // meanwhile. The timeout also keeps updates running on a quiet socket and lets the pump thread
    // notice quit_ soon.
    poll(&p, 1, 1);
    char buf[4096];
    std::lock_guard<std::mutex> lock(mu);
    for (;;) {
      // The socket itself is blocking, so this flag is what ends the loop once the queue is empty
      // instead of stalling with the lock held.
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      ikcp_input(kcp, buf, n);
    }
    ikcp_update(kcp, NowMs());
    // One buffer per pump thread, reused across calls, so the two ends do not share it and no pass
    // allocates a megabyte.
    static thread_local std::vector<char> msg(1 << 20);
    for (;;) {
      int n = ikcp_recv(kcp, msg.data(), static_cast<int>(msg.size()));
      if (n < 0) break;
      // Called with mu held: the handler may use kcp directly, but locking mu or calling Send on
      // the same end would deadlock.
      on(msg.data(), n);
    }
  }
};

class KcpCarrier : public Carrier {
 public:
  static std::shared_ptr<KcpCarrier> Make() {
    auto c = std::make_shared<KcpCarrier>();
    sockaddr_in a{}, b{};
    for (auto* e : {&c->client_, &c->server_}) {
      e->fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(e->fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    }
    // Each end needs the other's port, which exists only after both are bound, so the peers are
    // filled in after the loop and before the threads start.
    socklen_t l = sizeof a;
    getsockname(c->client_.fd, reinterpret_cast<sockaddr*>(&a), &l);
    l = sizeof b;
    getsockname(c->server_.fd, reinterpret_cast<sockaddr*>(&b), &l);
    c->client_.peer = b;
    c->server_.peer = a;
    c->client_.Init(10000001);
    c->server_.Init(10000001);
    // The threads hold a plain pointer. A shared one would keep the carrier alive for as long as
    // they run, and the destructor that stops them would never be reached.
    c->threads_.emplace_back([c = c.get()] {
      while (!c->quit_) c->server_.Pump([&](const char* d, int n) {
        ikcp_send(c->server_.kcp, d, n);
        // Sends the echo at once instead of waiting for the next 20 ms tick, which would otherwise
        // dominate the round trip.
        ikcp_flush(c->server_.kcp);
      });
    });
    c->threads_.emplace_back([c = c.get()] {
      while (!c->quit_) c->client_.Pump([&](const char*, int) { c->echoes.Add(); });
    });
    return c;
  }
  ~KcpCarrier() override {
    quit_ = true;
    // Both threads must have ended before the release below, since they use the KCP state and the
    // sockets without any other protection.
    for (auto& t : threads_) t.join();
    for (auto* e : {&client_, &server_}) {
      ikcp_release(e->kcp);
      close(e->fd);
    }
  }
  bool Send(const std::string& text) override {
    std::lock_guard<std::mutex> lock(client_.mu);
    // Zero from ikcp_send means queued, not delivered. The lock is needed because the client's
    // pump thread works on the same state.
    bool ok = ikcp_send(client_.kcp, text.data(), static_cast<int>(text.size())) == 0;
    ikcp_flush(client_.kcp);
    return ok;
  }

 private:
  KcpEnd client_, server_;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> threads_;
};

// ------------------------------------------------------------------------------------------------
template <typename C>
void RoundTrip(benchmark::State& state) {
  auto carrier = C::Make();
  if (!carrier) return state.SkipWithError("carrier did not open");
  std::string text(200, 'r');
  uint64_t sent = 0;
  for (auto _ : state) {
    carrier->Send(text);
    // One text is in flight at a time, so an iteration is one full round trip. A failed Send shows
    // up here as a missing echo.
    if (!carrier->echoes.Wait(++sent)) return state.SkipWithError("no echo");
  }
  state.SetLabel("200-byte text, echoed");
}

template <typename C>
void Throughput(benchmark::State& state) {
  auto carrier = C::Make();
  if (!carrier) return state.SkipWithError("carrier did not open");
  std::string text(1024, 't');
  const int burst = 100;
  uint64_t sent = 0;
  for (auto _ : state) {
    // Sends the whole burst without waiting, then waits for all of its echoes, so the carrier can
    // have many texts in flight.
    for (int i = 0; i < burst; ++i) carrier->Send(text);
    sent += burst;
    if (!carrier->echoes.Wait(sent)) return state.SkipWithError("echoes missing");
  }
  state.SetItemsProcessed(static_cast<int64_t>(sent));
  // Counts each text once, although it crosses the loopback twice.
  state.SetBytesProcessed(static_cast<int64_t>(sent) * 1024);
}

// Wall-clock time is used because the work happens on other threads or processes while this thread
// sleeps; its own CPU time would say little.
BENCHMARK_TEMPLATE(RoundTrip, QuicCarrier)->Name("RoundTrip/quic")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(RoundTrip, KcpCarrier)->Name("RoundTrip/kcp")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(RoundTrip, WsCarrier)->Name("RoundTrip/websocket")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Throughput, QuicCarrier)->Name("Throughput/quic")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Throughput, KcpCarrier)->Name("Throughput/kcp")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Throughput, WsCarrier)->Name("Throughput/websocket")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
