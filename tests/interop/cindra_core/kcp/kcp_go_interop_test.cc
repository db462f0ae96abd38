#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cindra_core/depends/kcp/ikcp.h"
#include "cindra_core/source/kcp/CindraKcp.h"
#include "cindra_core/source/mg/mg_mgr.h"
#include "interop/cindra_core/kcp/go_peer.h"
#include "unit/cindra_core/kcp/kcp_test_queue.h"

namespace {

// Our KCP over a UDP socket on 127.0.0.1, tuned as the signalling socket is.
class OurKcpEndpoint {
 public:
  OurKcpEndpoint() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  // Client: our conversation. A server starts on the first datagram with the peer's.
  void Start(uint32_t conv) {
    kcp_ = ikcp_create(conv, this);
    ikcp_setoutput(kcp_, [](const char* b, int n, ikcpcb*, void* u) {
      auto* e = static_cast<OurKcpEndpoint*>(u);
      if (e->have_peer_) sendto(e->fd_, b, n, 0, reinterpret_cast<sockaddr*>(&e->peer_), sizeof(e->peer_));
      return 0;
    });
    ikcp_wndsize(kcp_, 2048, 2048);
    ikcp_nodelay(kcp_, 1, 20, 2, 1);
    ikcp_setmtu(kcp_, 548);
  }
  ~OurKcpEndpoint() {
    if (kcp_) ikcp_release(kcp_);
    close(fd_);
  }
  void SetPeer(int port) {
    peer_.sin_family = AF_INET;
    peer_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer_.sin_port = htons(static_cast<uint16_t>(port));
    have_peer_ = true;
  }
  uint16_t port() const { return port_; }
  int Send(const std::string& m) { return ikcp_send(kcp_, m.data(), static_cast<int>(m.size())); }
  int WaitSnd() const { return ikcp_waitsnd(kcp_); }
  // One step: datagrams in, update, whole messages out.
  void Pump(std::vector<std::string>* got) {
    char buf[65536];
    sockaddr_in from{};
    socklen_t flen = sizeof(from);
    ssize_t n;
    while ((n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &flen)) > 0) {
      if (!have_peer_) {
        peer_ = from;
        have_peer_ = true;
      }
      if (!kcp_ && n >= 24) Start(ikcp_getconv(buf, n));
      if (kcp_) ikcp_input(kcp_, buf, n);
    }
    if (!kcp_) return;
    ikcp_update(kcp_, static_cast<uint32_t>(mg_millis()));
    std::vector<char> m(1 << 16);
    int len;
    while ((len = ikcp_recv(kcp_, m.data(), static_cast<int>(m.size()))) >= 0) got->emplace_back(m.data(), len);
  }
  uint32_t Retransmissions() const { return ikcp_retransmissions(kcp_); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  ikcpcb* kcp_ = nullptr;
  sockaddr_in peer_{};
  bool have_peer_ = false;
};

// Same content as the Go peer's messages: 1 to 6000 bytes, the index in the first bytes.
std::vector<std::string> Messages(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string m(1 + rng() % 6000, '\0');
    for (size_t j = 0; j < m.size(); ++j) m[j] = static_cast<char>(i * 131 + j * 7);
    for (size_t j = 0; j < 4 && j < m.size(); ++j) m[j] = static_cast<char>(i >> (8 * j));
    out.push_back(m);
  }
  return out;
}

void EchoThroughKcpGo(int loss_percent) {
  std::string bin = KcpGoPeerBinary();
  ASSERT_FALSE(bin.empty()) << "go build failed";
  if (loss_percent) {
    ASSERT_TRUE(DropUdpShare(loss_percent));
  }
  GoPeerProcess go({bin, "echo"});
  int port = go.Port();
  ASSERT_GT(port, 0);
  OurKcpEndpoint ours;
  ours.Start(12345678);
  ours.SetPeer(port);
  auto sent = Messages(1000, 99);
  std::vector<std::string> got;
  size_t next = 0;
  int64_t deadline = mg_millis() + 120000;
  while (got.size() < sent.size() && mg_millis() < deadline) {
    while (next < sent.size() && ours.WaitSnd() < 1024) {
      ASSERT_EQ(ours.Send(sent[next++]), 0);
    }
    ours.Pump(&got);
    usleep(1000);
  }
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(got[i], sent[i]) << "message " << i;
  }
  if (loss_percent) {
    EXPECT_GT(ours.Retransmissions(), 0u);
  }
}

TEST(KcpGoInterop, EchoOverLoopback) { EchoThroughKcpGo(0); }

TEST(KcpGoInterop, EchoWithTenPercentLoss) { EchoThroughKcpGo(10); }

// kcp-go opens the conversation and checks what comes back; we echo.
TEST(KcpGoInterop, KcpGoClientAgainstOurEchoWithTenPercentLoss) {
  std::string bin = KcpGoPeerBinary();
  ASSERT_FALSE(bin.empty());
  ASSERT_TRUE(DropUdpShare(10));
  OurKcpEndpoint ours;
  GoPeerProcess go({bin, "client", "127.0.0.1:" + std::to_string(ours.port()), "1000", "5"});
  int status = -1;
  int64_t deadline = mg_millis() + 120000;
  std::vector<std::string> got;
  while (status < 0 && mg_millis() < deadline) {
    ours.Pump(&got);
    for (const auto& m : got) {
      ASSERT_EQ(ours.Send(m), 0);
    }
    got.clear();
    status = go.Wait(1);
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(go.WaitFor("OK", 1000), "OK 1000");
}

std::vector<std::string> TestKeys() {
  std::ifstream f(std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt");
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

struct Recorder : CindraKcpDelegate {
  int opens = 0, timeouts = 0;
  std::vector<std::string> messages;
  void onKcpMessage(CindraKcp*, const std::string& m) override { messages.push_back(m); }
  void onKcpOpen(CindraKcp*) override { ++opens; }
  void onKcpConnectTimeout(CindraKcp*) override { ++timeouts; }
};

// The socket against a kcp-go signalling peer that speaks the envelope on its own (Go's JSON and
// Base64): open, ping/pong, a "setup" round trip, close on the wire.
void SetupRoundTripAndClose(int loss_percent) {
  std::string bin = KcpGoPeerBinary();
  ASSERT_FALSE(bin.empty());
  if (loss_percent) {
    ASSERT_TRUE(DropUdpShare(loss_percent));
  }
  ASSERT_TRUE(CindraKcp::setEnvelopeKeys(TestKeys()));
  GoPeerProcess go({bin, "signal", std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt"});
  int port = go.Port();
  ASSERT_GT(port, 0);
  auto queue = std::make_shared<KcpTestQueue>(false);
  auto socket = CindraKcp::init(10000, 10000, "mrtc-protocol", queue);
  auto rec = std::make_shared<Recorder>();
  socket->setDelegate(rec);
  ASSERT_TRUE(socket->connect("udp://127.0.0.1:" + std::to_string(port) + "/signal?token=t0ken", port));
  ASSERT_TRUE(queue->runUntil([&] { return rec->opens == 1; }, 5000));
  ASSERT_TRUE(socket->send(R"({"janus":"setup","transaction":"tx9"})"));
  ASSERT_TRUE(queue->runUntil([&] { return !rec->messages.empty(); }, 5000));
  EXPECT_EQ(rec->messages[0], R"({"janus":"setuped","transaction":"tx9","session_id":4242})");
  std::string conv = std::to_string(socket->conversationId());
  // A text of 6000 bytes in one envelope.
  std::string big = R"({"janus":"message","body":")" + std::string(5950, 'b') + R"("})";
  ASSERT_TRUE(socket->send(big));
  std::vector<std::string> lines;
  auto collect = [&] {
    for (std::string l; !(l = go.ReadLine(0)).empty();) lines.push_back(l);
  };
  // Keep the socket running (retransmissions) until the peer has all three.
  ASSERT_TRUE(queue->runUntil([&] { collect(); return lines.size() >= 3; }, 10000));
  ASSERT_TRUE(socket->close());
  queue->runUntil([&] { collect(); return lines.size() >= 4; }, 1000);
  // The text sent right after the open event leaves before the first update's ping.
  const std::vector<std::string> expected = {R"(TEXT {"janus":"setup","transaction":"tx9"})", "PING " + conv,
                                             "TEXT " + big, "CLOSE " + conv};
  if (loss_percent == 0) {
    EXPECT_EQ(lines, expected);
  } else {
    // Under loss the close command may be the one datagram dropped; everything else arrives.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 3, lines.begin()));
  }
  EXPECT_EQ(rec->timeouts, 0);
}

TEST(CindraKcpKcpGoInterop, SetupRoundTripAndCloseOnTheWire) { SetupRoundTripAndClose(0); }

TEST(CindraKcpKcpGoInterop, SetupRoundTripWithTenPercentLoss) { SetupRoundTripAndClose(10); }

// A kcp-go peer that hears everything and answers nothing: open at once, then the connect time-out
// 8 s later (simulated clock), and the socket closes itself.
TEST(CindraKcpKcpGoInterop, ConnectTimeoutWhenNobodyAnswers) {
  std::string bin = KcpGoPeerBinary();
  ASSERT_FALSE(bin.empty());
  ASSERT_TRUE(CindraKcp::setEnvelopeKeys(TestKeys()));
  GoPeerProcess go({bin, "signal", std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt", "mute"});
  int port = go.Port();
  ASSERT_GT(port, 0);
  auto queue = std::make_shared<KcpTestQueue>(true);
  auto socket = CindraKcp::init(10000, 10000, "mrtc-protocol", queue);
  auto rec = std::make_shared<Recorder>();
  socket->setDelegate(rec);
  ASSERT_TRUE(socket->connect("udp://localhost:" + std::to_string(port), port));
  ASSERT_TRUE(queue->runUntil([&] { return rec->opens == 1; }, 1000));
  int64_t opened = queue->nowMs();
  ASSERT_TRUE(queue->runUntil([&] { return rec->timeouts == 1; }, 20000));
  EXPECT_GE(queue->nowMs() - opened, 8001);
  EXPECT_FALSE(go.WaitFor("HEARD", 2000).empty());  // the ping reached it
  EXPECT_FALSE(socket->send("late"));
  EXPECT_FALSE(socket->close());
  // The queue runs the close the socket asked for; until then its session holds it.
  std::weak_ptr<CindraKcp> weak = socket;
  socket.reset();
  EXPECT_TRUE(queue->runUntil([&] { return weak.expired(); }, 1000));
}

}  // namespace
