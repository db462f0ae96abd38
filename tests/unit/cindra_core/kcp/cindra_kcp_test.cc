/*
 * One client socket is taken through connecting, exchanging texts, failing and closing, with a
 * test queue running its work. The fixture ties together the queue, a fake server that reads its
 * time from that queue, and a recorder that counts the delegate callbacks. Run() pumps the server
 * while the queue works, until the recorder or the server shows the awaited event. Tests that need
 * a silent server or a dropped queue build their own parts.
 */
#include "cindra_core/source/kcp/CindraKcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/log/cindra_log.h"
#include "unit/cindra_core/kcp/fake_kcp_server.h"
#include "unit/cindra_core/kcp/kcp_test_queue.h"

namespace {

std::vector<std::string> TestKeys() {
  std::ifstream f(std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt");
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

// Counters, not flags, so that a callback that fires twice is seen.
struct Recorder : CindraKcpDelegate {
  int opens = 0, closes = 0, timeouts = 0, idles = 0;
  std::vector<std::string> messages;
  void onKcpMessage(CindraKcp*, const std::string& m) override { messages.push_back(m); }
  void onKcpOpen(CindraKcp*) override { ++opens; }
  void onKcpClose(CindraKcp*) override { ++closes; }
  void onKcpConnectTimeout(CindraKcp*) override { ++timeouts; }
  void onKcpIdleTimeout(CindraKcp*) override { ++idles; }
};

class CindraKcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CindraKcp::setEnvelopeKeys(TestKeys()));
    queue = std::make_shared<KcpTestQueue>(true);
    // The server's clock is the queue's, so both ends of the connection count the same time. It
    // holds a raw pointer, so the queue has to outlive the server.
    server = std::make_unique<FakeKcpServer>([q = queue.get()] { return q->nowMs(); });
    socket = CindraKcp::init(10000, 10000, "mrtc-protocol", queue);
    ASSERT_TRUE(socket);
    recorder = std::make_shared<Recorder>();
    socket->setDelegate(recorder);
  }
  void TearDown() override {
    // An open socket is kept by its session until closed.
    if (socket) socket->close();
    // The condition is never true, so the queue runs on for the whole 100 ms and work left by
    // close() can finish while the fixture's members still exist.
    queue->runUntil([] { return false; }, 100);
  }
  // Needs a live server, as it pumps it while waiting. A test that has reset the server must call
  // queue->runUntil itself.
  bool Run(const std::function<bool()>& pred, int64_t ms = 3000) {
    return queue->runUntil(pred, ms, [this] { server->Pump(); });
  }

  // Members are destroyed in reverse order, so the queue declared first is released after the
  // server whose clock points to it.
  std::shared_ptr<KcpTestQueue> queue;
  std::unique_ptr<FakeKcpServer> server;
  std::shared_ptr<CindraKcp> socket;
  std::shared_ptr<Recorder> recorder;
};

// An empty URL, port 0 and an empty protocol name are each refused at the call itself, before any
// waiting.
TEST_F(CindraKcpTest, ConnectRefusesBadArguments) {
  EXPECT_FALSE(socket->connect("", 5));
  EXPECT_FALSE(socket->connect(server->url(), 0));
  auto no_proto = CindraKcp::init(10000, 10000, "", queue);
  EXPECT_FALSE(no_proto->connect(server->url(), server->port()));
  no_proto->close();
  EXPECT_EQ(no_proto->connectTimeoutMS(), 10000);
  EXPECT_GE(socket->conversationId(), 10000000);
  // The top of the range is 10000000 + 134217727 = 144217727, which still fits a signed 32-bit
  // integer.
  EXPECT_LE(socket->conversationId(), 10000000 + 0x7ffffff);
}

TEST_F(CindraKcpTest, SetupRoundTripThroughTheEnvelope) {
  // Only a text containing "setup" is answered. The long text sent later gets no reply, so the
  // recorder's message count stays at one until the server sends on its own.
  server->on_text = [](const std::string& t) {
    return t.find("\"setup\"") != std::string::npos ? std::string(R"({"janus":"setuped","session_id":7})") : "";
  };
  EXPECT_FALSE(socket->send("early"));  // not open yet: refused, not silently lost
  ASSERT_TRUE(socket->connect(server->url(), server->port()));
  ASSERT_TRUE(Run([&] { return recorder->opens == 1; }));
  ASSERT_TRUE(socket->send(R"({"janus":"setup","transaction":"a1"})"));
  ASSERT_TRUE(Run([&] { return !recorder->messages.empty(); }));
  EXPECT_EQ(recorder->messages[0], R"({"janus":"setuped","session_id":7})");
  EXPECT_EQ(server->texts[0], R"({"janus":"setup","transaction":"a1"})");
  EXPECT_EQ(server->conv, static_cast<uint32_t>(socket->conversationId()));
  EXPECT_EQ(std::count(server->commands.begin(), server->commands.end(), 10), 1);  // one ping

  // A text that does not fit one envelope is refused, not cut or overflowed.
  EXPECT_FALSE(socket->send(std::string(6079, 'x')));
  EXPECT_FALSE(socket->send(""));
  // 6078 bytes is the longest text accepted, one less than the size refused above. The server's
  // count going from one to two also shows that the refused texts did not reach it.
  ASSERT_TRUE(socket->send(std::string(6078, 'y')));
  ASSERT_TRUE(Run([&] { return server->texts.size() == 2; }));
  EXPECT_EQ(server->texts[1], std::string(6078, 'y'));

  // A server message larger than the 2048-byte stack buffer arrives whole.
  std::string big(5000, 'q');
  server->SendText(big);
  ASSERT_TRUE(Run([&] { return recorder->messages.size() == 2; }));
  EXPECT_EQ(recorder->messages[1], big);

  // No idle time-out after the first datagram, however long the silence.
  server->answer_ping = false;
  // 20 s of silence is longer than both the 8 s start time-out and the 10000 ms values passed to
  // init().
  Run([] { return false; }, 20000);
  EXPECT_EQ(recorder->timeouts, 0);

  // Close on the wire: the server sees the close command.
  ASSERT_TRUE(socket->close());
  // The first close() takes effect for the caller at once: a second one and a later send are
  // refused even before the server has seen the close command.
  EXPECT_FALSE(socket->close());
  EXPECT_FALSE(socket->send("after"));
  ASSERT_TRUE(Run([&] {
    return !server->commands.empty() && server->commands.back() == 12;
  }));
  // A close the caller asked for is not reported back through the delegate.
  EXPECT_EQ(recorder->closes, 0);
  EXPECT_EQ(recorder->idles, 0);
}

TEST_F(CindraKcpTest, NobodyAnswersGivesConnectTimeoutAfter8s) {
  server->answer_ping = false;
  server.reset();  // nothing listens on the port any more
  // Bound but never pumped, so the system accepts the client's datagrams and no answer follows.
  FakeKcpServer silent([q = queue.get()] { return q->nowMs(); });
  int64_t start = queue->nowMs();
  ASSERT_TRUE(socket->connect("udp://127.0.0.1:" + std::to_string(silent.port()), silent.port()));
  // Open as soon as the address is known.
  ASSERT_TRUE(queue->runUntil([&] { return recorder->opens == 1; }, 1000));
  int64_t opened = queue->nowMs();
  ASSERT_TRUE(queue->runUntil([&] { return recorder->timeouts == 1; }, 20000));
  int64_t elapsed = queue->nowMs() - opened;
  // The time-out is measured from the open, not from connect(). It must come after more than 8000
  // ms, and the upper bound leaves about 100 ms for the polling step.
  EXPECT_GE(elapsed, 8001);
  EXPECT_LE(elapsed, 8100);
  EXPECT_LT(opened - start, 100);
  // The socket closed itself: the poll chain ends and the object can go.
  queue->runUntil([] { return false; }, 200);
  EXPECT_EQ(queue->pending(), 0u);
  // With no work left on the queue, the test's own pointer should be the last owner, so resetting
  // it must destroy the socket.
  std::weak_ptr<CindraKcp> weak = socket;
  socket.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(recorder->timeouts, 1);
}

TEST_F(CindraKcpTest, ForeignFirstDatagramFails) {
  // 20 bytes is shorter than the 24-byte KCP header, so this cannot be a segment. The open was
  // already reported, as it does not wait for an answer, and the failure then arrives as a connect
  // time-out.
  server->first_raw = std::string(20, 'x');
  ASSERT_TRUE(socket->connect(server->url(), server->port()));
  ASSERT_TRUE(Run([&] { return recorder->timeouts == 1; }));
  EXPECT_EQ(recorder->opens, 1);
  EXPECT_FALSE(socket->send("x"));
}

TEST_F(CindraKcpTest, ServerCloseCommandFails) {
  ASSERT_TRUE(socket->connect(server->url(), server->port()));
  // The server can send only once its control block exists, and Pump() creates that from the
  // client's first KCP datagram. A nonzero conv shows that this has happened.
  ASSERT_TRUE(Run([&] { return recorder->opens == 1 && server->conv != 0 && server->datagrams > 1; }));
  // 12 is the same close command the client sends. Coming from the server, it is reported through
  // the connect time-out callback.
  server->SendMessage(12, "");
  ASSERT_TRUE(Run([&] { return recorder->timeouts == 1; }));
  // A further 500 ms gives a second report time to show up, if there were one.
  Run([] { return false; }, 500);
  EXPECT_EQ(recorder->timeouts, 1);  // reported once
}

TEST_F(CindraKcpTest, UrlTokenNeverLogged) {
  std::vector<std::string> lines;
  cindra_set_log_threshold(1);
  cindra_set_log_output([&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(socket->connect(server->url(), server->port()));
  ASSERT_TRUE(Run([&] { return recorder->opens == 1; }));
  // The callback writes to a local vector, so it is removed before the checks and before that
  // vector goes out of scope.
  cindra_set_log_output(nullptr);
  bool saw_connect = false;
  for (const auto& l : lines) {
    EXPECT_EQ(l.find("secret-token"), std::string::npos) << l;
    if (l.find("[skcp] connect url:") != std::string::npos) saw_connect = true;
  }
  // Shows that the connect line really was captured. Otherwise the search for the token would also
  // pass on an empty log.
  EXPECT_TRUE(saw_connect);
}

// The session keeps its socket until the queued close runs; a queue that drops the close unrun (as
// one destroyed with it pending does) still lets both go.
TEST(CindraKcpQueueGone, PendingCloseStillReleasesTheSocket) {
  ASSERT_TRUE(CindraKcp::setEnvelopeKeys(TestKeys()));
  // Built without the fixture, whose TearDown would run the queue and with it the close that has
  // to stay pending here.
  auto queue = std::make_shared<KcpTestQueue>(true);
  FakeKcpServer server([q = queue.get()] { return q->nowMs(); });
  auto recorder = std::make_shared<Recorder>();
  auto socket = CindraKcp::init(10000, 10000, "mrtc-protocol", queue);
  socket->setDelegate(recorder);
  ASSERT_TRUE(socket->connect(server.url(), server.port()));
  ASSERT_TRUE(queue->runUntil([&] { return recorder->opens == 1; }, 3000, [&] { server.Pump(); }));
  std::weak_ptr<CindraKcp> weak = socket;
  ASSERT_TRUE(socket->close());
  socket.reset();
  EXPECT_FALSE(weak.expired());  // held by its session and the queued close
  queue->discard();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
