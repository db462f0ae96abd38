/*
 * These tests run a client socket that was given no queue on the main run loop, against a fake
 * server in the same process. One test runs in real time, the other under a simulated clock. The
 * test thread does all the work: it turns the run loop, which fires the delegate callbacks, and
 * the waiting conditions read what the recorder has stored. The envelope keys are installed before
 * the socket is made.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/kcp/CindraKcp.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "unit/cindra_core/kcp/fake_kcp_server.h"

namespace {

using platform::dispatch::RunLoop;

// Blank lines and lines starting with # are skipped. A file that cannot be opened gives an empty
// list, not an error here.
std::vector<std::string> Keys() {
  std::ifstream f(std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(f, line);) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

// on_main only goes from true to false, so one check at the end covers each open and message that
// came before it.
struct MainRecorder : CindraKcpDelegate {
  int opens = 0, timeouts = 0;
  std::vector<std::string> messages;
  bool on_main = true;
  void onKcpMessage(CindraKcp*, const std::string& m) override {
    on_main = on_main && RunLoop::isMainThread();
    messages.push_back(m);
  }
  void onKcpOpen(CindraKcp*) override {
    on_main = on_main && RunLoop::isMainThread();
    ++opens;
  }
  void onKcpConnectTimeout(CindraKcp*) override { ++timeouts; }
};

// With no queue given, the socket runs on the platform main queue: events arrive on the main thread.
TEST(CindraKcpMainQueue, SetupRoundTripOnTheMainQueue) {
  ASSERT_TRUE(CindraKcp::setEnvelopeKeys(Keys()));
  FakeKcpServer server([] { return mg_millis(); });
  server.on_text = [](const std::string&) { return std::string(R"({"janus":"setuped"})"); };
  auto socket = CindraKcp::init(10000, 10000, "mrtc-protocol");
  ASSERT_TRUE(socket);
  auto rec = std::make_shared<MainRecorder>();
  socket->setDelegate(rec);
  ASSERT_TRUE(socket->connect(server.url(), server.port()));
  auto pumped = [&](const std::function<bool()>& done) {
    // The server has no thread of its own, so the condition pumps it each time it is evaluated.
    // Without that no datagram would be answered and the wait would run out.
    return RunLoop::runUntil(
        [&] {
          server.Pump();
          return done();
        },
        std::chrono::seconds(5));
  };
  ASSERT_TRUE(pumped([&] { return rec->opens == 1; }));
  ASSERT_TRUE(socket->send(R"({"janus":"setup"})"));
  ASSERT_TRUE(pumped([&] { return !rec->messages.empty(); }));
  EXPECT_EQ(rec->messages[0], R"({"janus":"setuped"})");
  EXPECT_TRUE(rec->on_main);
  socket->close();
  pumped([&] { return !server.commands.empty() && server.commands.back() == 12; });
  EXPECT_EQ(server.commands.back(), 12);
}

// Under the platform's simulated clock the 8 s start time-out costs no real time.
TEST(CindraKcpMainQueue, ConnectTimeoutUnderSimulatedClock) {
  ASSERT_TRUE(CindraKcp::setEnvelopeKeys(Keys()));
  auto clock = std::make_shared<platform::dispatch::SimulatedClock>();
  // Declared before the socket, so the simulated clock is still installed when the socket is
  // destroyed.
  platform::dispatch::ScopedClock scoped(clock);
  // This server is never pumped. Its bound port takes the datagrams and nothing comes back, and
  // its clock function is not used.
  FakeKcpServer silent([] { return 0; });
  silent.first_raw.clear();
  auto socket = CindraKcp::init(10000, 10000, "mrtc-protocol");
  auto rec = std::make_shared<MainRecorder>();
  socket->setDelegate(rec);
  ASSERT_TRUE(socket->connect("udp://127.0.0.1:" + std::to_string(silent.port()), silent.port()));
  platform::dispatch::Duration opened{};
  // 4000 steps of 5 ms allow 20 s of simulated time, well past the 8 s time-out. Due work runs
  // before each step, and a zero opened means the open has not been timed yet.
  for (int i = 0; i < 4000 && rec->timeouts == 0; ++i) {
    RunLoop::runPending();
    if (rec->opens == 1 && opened.count() == 0) opened = clock->Now();
    clock->AdvanceBy(std::chrono::milliseconds(5));
  }
  RunLoop::runPending();
  EXPECT_EQ(rec->opens, 1);
  EXPECT_EQ(rec->timeouts, 1);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock->Now() - opened).count();
  EXPECT_GE(elapsed, 8000);
  EXPECT_LE(elapsed, 8200);
  // Another 200 ms of simulated time lets work still queued after the time-out run before the
  // test's objects go.
  for (int i = 0; i < 10; ++i) {
    clock->AdvanceBy(std::chrono::milliseconds(20));
    RunLoop::runPending();
  }
}

}  // namespace
