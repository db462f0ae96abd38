/*
 * Runs the client QUIC socket against servers on loopback and checks handshake, message framing,
 * certificate checks, time-outs, refused arguments and closing. Delegate callbacks are stored in a
 * Recorder under its mutex, and the test thread blocks on its condition variable until the
 * expected event or message count is there. The suite issues its certificates once and sets their
 * CA for the whole process before the first connect, then clears it at the end. Most tests start a
 * server, make a socket with a fresh Recorder, connect, wait for an event and close.
 */
#include "cindra_core/source/quic/CindraQUIC.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/quic_test_server.h"
#include "support/test_certs.h"

namespace {

using namespace std::chrono_literals;
using cindra::CindraQUIC;

struct Recorder : cindra::CindraQUICDelegate {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::vector<std::string> messages;

  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(m);
    events.push_back(e);
    cv.notify_all();
  }
  void onOpen(CindraQUIC*) override { Add("open"); }
  void onClose(CindraQUIC*) override { Add("close"); }
  void onConnectTimeout(CindraQUIC*) override { Add("connect-timeout"); }
  void onIdleTimeout(CindraQUIC*) override { Add("idle-timeout"); }
  void onMessage(CindraQUIC*, const std::string& text) override {
    std::lock_guard<std::mutex> lock(m);
    messages.push_back(text);
    cv.notify_all();
  }
  // Searches the whole history, so an event that came before the call counts too and no wake-up
  // can be missed.
  bool WaitEvent(const std::string& e, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, limit, [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
  }
  bool WaitMessages(size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, limit, [&] { return messages.size() >= n; });
  }
  // Returns a copy taken under the lock, so a test can compare it while callbacks go on.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(m);
    return events;
  }
};

class CindraQuic : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new testing_support::TestPki(testing_support::TestPki::Create());
    // Carries both names because the tests connect by address and by host name.
    good_ = pki_->Issue("server", "DNS:localhost,IP:127.0.0.1");
    // Signed like the good one but for a host no test connects to, so the name is the one thing
    // wrong with it.
    other_name_ = pki_->Issue("other", "DNS:other.example");
    self_signed_ = pki_->Issue("self", "DNS:localhost,IP:127.0.0.1", true);
    cindra::quic::QUICConn::set_ca_file(pki_->caCert);
  }
  static void TearDownTestSuite() {
    cindra::quic::QUICConn::set_ca_file("");
    pki_->Remove();
    delete pki_;
  }

  // The default limit of 10 s is far above the waits in the tests; a test about the time-out
  // passes a short one.
  std::shared_ptr<CindraQUIC> Socket(std::shared_ptr<Recorder> rec, int64_t connect_ms = 10000) {
    auto s = CindraQUIC::init(connect_ms, 10000, "mrtc-protocol");
    s->setDelegate(rec);
    return s;
  }

  static testing_support::TestPki* pki_;
  static std::string good_, other_name_, self_signed_;
};

testing_support::TestPki* CindraQuic::pki_ = nullptr;
std::string CindraQuic::good_, CindraQuic::other_name_, CindraQuic::self_signed_;

TEST_F(CindraQuic, HandshakeFramingAndSetupRoundTrip) {
  quic_test::QuicTestServer server(good_ + ".pem", good_ + ".key");
  auto rec = std::make_shared<Recorder>();
  auto s = Socket(rec);
  ASSERT_TRUE(s->connect("127.0.0.1", server.port()));
  // Sent before the handshake: must reach the server first, before anything sent later.
  ASSERT_TRUE(s->send("early"));
  ASSERT_TRUE(rec->WaitEvent("open"));
  ASSERT_TRUE(s->send("{\"janus\":\"setup\",\"transaction\":\"setup-1\"}"));
  // The server answers commands: "twice:" sends the rest two times, "split:" sends it in pieces,
  // "big:20000" sends that many 'b'. Other text, such as "early", comes back unchanged.
  ASSERT_TRUE(s->send("twice:pair"));
  ASSERT_TRUE(s->send("split:cut across packets"));
  ASSERT_TRUE(s->send("big:20000"));
  ASSERT_TRUE(s->send(std::string(20000, 'u')));
  // Six sends give seven replies: one each for early, setup, split, big and the long text, and two
  // for "twice:pair".
  ASSERT_TRUE(rec->WaitMessages(7));
  std::vector<std::string> expected = {"early",
                                       "{\"janus\":\"success\",\"transaction\":\"setup-1\"}",
                                       "pair",
                                       "pair",
                                       "cut across packets",
                                       std::string(20000, 'b'),
                                       std::string(20000, 'u')};
  {
    std::lock_guard<std::mutex> lock(rec->m);
    EXPECT_EQ(rec->messages, expected);
  }
  auto got = server.received();
  // Asserted before the access to got[0], which an empty list would make invalid.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "early");
  EXPECT_TRUE(s->close());
  // After the owner's close the socket refuses further sends, and a second close reports false.
  EXPECT_FALSE(s->send("after close"));
  EXPECT_FALSE(s->close());
  EXPECT_EQ(rec->Events(), std::vector<std::string>{"open"});  // no onClose for our own close
}

TEST_F(CindraQuic, HostNameGoesThroughTheDnsCacheAndIsVerified) {
  quic_test::QuicTestServer server(good_ + ".pem", good_ + ".key");
  auto rec = std::make_shared<Recorder>();
  auto s = Socket(rec);
  ASSERT_TRUE(s->connect("localhost", server.port()));
  ASSERT_TRUE(rec->WaitEvent("open"));
  ASSERT_TRUE(s->send("ping"));
  ASSERT_TRUE(rec->WaitMessages(1));
  s->close();
}

TEST_F(CindraQuic, RefusedCertificatesNeverOpen) {
  struct Case {
    const char* name;
    std::string* cert;
  } cases[] = {{"self-signed", &self_signed_}, {"name mismatch", &other_name_}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quic_test::QuicTestServer server(*c.cert + ".pem", *c.cert + ".key");
    auto rec = std::make_shared<Recorder>();
    auto s = Socket(rec);
    auto start = std::chrono::steady_clock::now();
    // True means the attempt has begun; the refusal of the certificate arrives later as an event.
    ASSERT_TRUE(s->connect("127.0.0.1", server.port()));
    ASSERT_TRUE(rec->WaitEvent("connect-timeout", 5s));
    // A refused certificate and a real time-out give the same event, so the elapsed time tells
    // them apart: under 3 s can't be the 10 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // refused at once, not at the time-out
    EXPECT_EQ(rec->Events(), std::vector<std::string>{"connect-timeout"});
    EXPECT_EQ(server.handshakes(), 0);
    s->close();
  }
}

TEST_F(CindraQuic, SilentServerEndsInConnectTimeout) {
  // A bound socket that nobody reads swallows the datagrams. With a closed port the system could
  // answer with an error, and the silence would not be tested.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  // The bind left the port at 0, so the system chose one; it is read back here for the connect.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  auto rec = std::make_shared<Recorder>();
  auto s = Socket(rec, 400);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(s->connect("127.0.0.1", ntohs(a.sin_port)));
  ASSERT_TRUE(rec->WaitEvent("connect-timeout", 3s));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the 400 ms limit was waited for, with 10 ms of slack for the
  // clocks; the upper one leaves room for a busy machine.
  EXPECT_GE(elapsed, 390ms);
  EXPECT_LT(elapsed, 1500ms);
  EXPECT_TRUE(s->close());  // the thread ended: freed on this thread
  close(fd);
}

TEST_F(CindraQuic, ArgumentsAndRefusedSends) {
  auto rec = std::make_shared<Recorder>();
  auto s = Socket(rec);
  EXPECT_FALSE(s->connect("", 443));
  EXPECT_FALSE(s->connect("127.0.0.1", 0));
  EXPECT_FALSE(CindraQUIC::init(1000, 1000, "")->connect("127.0.0.1", 443));
  EXPECT_FALSE(s->send(""));
  // The limit lies just below 2^24: 16777216 bytes are refused and 16777215 accepted, even on a
  // socket that isn't connected yet.
  EXPECT_FALSE(s->send(std::string(1u << 24, 'x')));
  EXPECT_TRUE(s->send(std::string((1u << 24) - 1, 'x')));
  EXPECT_TRUE(s->close());  // never connected: released at once
  EXPECT_FALSE(s->send("x"));
}

TEST_F(CindraQuic, PeerCloseThenOwnerClose) {
  quic_test::QuicTestServer server(good_ + ".pem", good_ + ".key");
  auto rec = std::make_shared<Recorder>();
  auto s = Socket(rec);
  ASSERT_TRUE(s->connect("127.0.0.1", server.port()));
  ASSERT_TRUE(rec->WaitEvent("open"));
  ASSERT_TRUE(s->send("close"));
  ASSERT_TRUE(rec->WaitEvent("close"));
  // The peer's close already stops sending, yet the owner's first close still returns true.
  EXPECT_FALSE(s->send("late"));
  EXPECT_TRUE(s->close());
}

TEST_F(CindraQuic, CloseRightAfterConnectReleasesTheSocket) {
  quic_test::QuicTestServer server(good_ + ".pem", good_ + ".key");
  // Watches the socket without keeping it alive. Once the inner block has dropped the test's own
  // references, expiry shows that nothing else holds on to it.
  std::weak_ptr<CindraQUIC> weak;
  {
    auto rec = std::make_shared<Recorder>();
    auto s = Socket(rec);
    weak = s;
    ASSERT_TRUE(s->connect("127.0.0.1", server.port()));
    EXPECT_TRUE(s->close());
  }
  // The release may happen a little after close returns, so it is polled for up to 3 s.
  auto end = std::chrono::steady_clock::now() + 3s;
  while (!weak.expired() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(weak.expired());
}

// User plus system time of the whole process, all threads included. The microseconds are summed
// before the division: 20000 + 30000 gives 0.05 s.
double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(CindraQuic, IdleConnectionUsesNearlyNoCpu) {
  quic_test::QuicTestServer server(good_ + ".pem", good_ + ".key");
  auto rec = std::make_shared<Recorder>();
  auto s = Socket(rec);
  ASSERT_TRUE(s->connect("127.0.0.1", server.port()));
  ASSERT_TRUE(rec->WaitEvent("open"));
  // Lets the work that follows the handshake die down, so it isn't counted as idle use.
  std::this_thread::sleep_for(100ms);
  double before = CpuSeconds();
  std::this_thread::sleep_for(1s);
  double used = CpuSeconds() - before;
  // 0.05 s in one second is 5 % of a core; a loop that polls without sleeping would use far more.
  EXPECT_LT(used, 0.05) << "cpu seconds in 1 s idle: " << used;
  s->close();
}

}  // namespace
