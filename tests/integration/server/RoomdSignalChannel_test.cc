// The SDK's signal channel against roomd over each of its carriers: WebSocket (TLS), QUIC and KCP.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "cindra_core/source/kcp/CindraKcp.h"
#include "cindra_core/source/quic/quic_conn.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "platform/net/web_socket_client.h"
#include "sdk/MirelRtcRoom/signal/CindraQUICCarrier.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "server/net/RoomdServer.h"
#include "support/kcp_test_keys.h"
#include "support/test_certs.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using signal_test::Recorder;
using testing_support::TestPki;

// Goes both into the client data and into the query of the signal URL, so the two carry the same
// token.
constexpr const char* kToken = "roomd-token-5eed";

// The test parameter. It decides which listeners StartServer opens and which URL and
// signalChannelMode Connect uses.
enum class Carrier { kWebSocket, kQuic, kKcp };
// GoogleTest appends this to the test's name, so it may hold only letters, digits and underscores
// and must differ for each carrier.
std::string CarrierName(const ::testing::TestParamInfo<Carrier>& info) {
  return info.param == Carrier::kWebSocket ? "WebSocket" : info.param == Carrier::kQuic ? "Quic" : "Kcp";
}

// Both ends of KCP take their keys from here: CindraKcp in SetUpTestSuite and roomd in
// StartServer.
std::vector<std::string> EnvelopeKeys() { return testing_support::KcpTestKeys(); }

// One SDK client as a test sees it. handle() asks the channel anew on each call and may be empty,
// so the tests dereference it only after login.
struct Client {
  std::shared_ptr<RtcRoomClientData> data;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<RtcSignalChannelMS> channel;
  std::optional<int64_t> handle() const { return channel->getHandleIDByUserID(data->userId); }
};

// Runs each test body once per carrier against a roomd in the same process. The certificates
// belong to the suite, the server and the clients to a single test. StartServer has to come before
// Connect, which asks the running server for its ports.
class RoomdSignalChannelTest : public ::testing::TestWithParam<Carrier> {
 protected:
  // The derived and aliased suites below inherit this, so it runs once for each of them and pki_
  // is created and deleted several times in one process.
  static void SetUpTestSuite() {
    pki_ = new TestPki(TestPki::Create());
    // The WebSocket and QUIC URLs name localhost, so the certificate has to list that name to pass
    // the client's check.
    cert_ = pki_->Issue("roomd", "DNS:localhost,IP:127.0.0.1");
    platform::net::WebSocketClient::SetDefaultCaFile(pki_->caCert);
    cindra::quic::QUICConn::set_ca_file(pki_->caCert);
    CindraQUICCarrier::install();
    ASSERT_TRUE(CindraKcp::setEnvelopeKeys(EnvelopeKeys()));
  }
  static void TearDownTestSuite() {
    // These settings are static and would otherwise reach the next suite in the process with paths
    // from this one.
    RtcSignalCarrierFactory::setQuicMaker(nullptr);
    cindra::quic::QUICConn::set_ca_file("");
    platform::net::WebSocketClient::SetDefaultCaFile("");
    pki_->Remove();
    delete pki_;
  }

  // The default of 60000 ms is far longer than the 10 s waits, so sessions time out only in tests
  // that pass a short value such as 300.
  void StartServer(int64_t sessionTimeoutMs = 60000) {
    RoomdServer::Options options;
    options.tlsCert = cert_ + ".pem";
    options.tlsKey = cert_ + ".key";
    options.core.sessionTimeoutMs = sessionTimeoutMs;
    // Port 0 leaves the choice of a free port to the system; Connect reads the number back from
    // the started server.
    if (GetParam() == Carrier::kQuic) options.quicPort = 0;
    if (GetParam() == Carrier::kKcp) {
      options.kcpPort = 0;
      options.kcpEnvelopeKeys = EnvelopeKeys();
    }
    server_ = std::make_unique<RoomdServer>(options);
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
  }

  // The clients go before the server. Each loses its delegate first, so that closing reports
  // nothing to its recorder. Pending work runs once while the channels still exist and once more
  // for whatever their destruction has queued.
  void TearDown() override {
    for (auto& client : clients_) {
      client->channel->setDelegate({});
      client->channel->disConnect();
    }
    RunLoop::runPending();
    clients_.clear();
    RunLoop::runPending();
    server_.reset();
  }

  // Only starts the connection and the login; the test waits for them with LoggedIn. The reference
  // stays valid while more clients connect, because clients_ holds pointers and growing the vector
  // does not move the Client objects.
  Client& Connect(int64_t userId, const std::string& room = "room-a") {
    auto client = std::make_unique<Client>();
    client->data = RtcRoomClientData::initSDKWithAppID("app-1", std::string(kToken));
    client->data->updateUserId(userId, "user" + std::to_string(userId), room);
    // For user 1001 in the default room this gives /janus?appid=app-1&roomname=room-a&uid=1001,
    // followed by the token.
    std::string query = "/janus?appid=app-1&roomname=" + room + "&uid=" + std::to_string(userId) + "&token=" + kToken;
    // Mode and URL scheme have to match: 1 goes with https, 2 with udp, and WebSocket leaves the
    // mode at its default.
    if (GetParam() == Carrier::kQuic) {
      client->data->signalChannelMode = 1;
      client->data->setSignalUrl("https://localhost:" + std::to_string(server_->quicPort()) + query);
    } else if (GetParam() == Carrier::kKcp) {
      client->data->signalChannelMode = 2;
      client->data->setSignalUrl("udp://127.0.0.1:" + std::to_string(server_->kcpPort()) + query);
    } else {
      client->data->setSignalUrl("wss://localhost:" + std::to_string(server_->port()) + query);
    }
    client->channel = RtcSignalChannelMS::create();
    client->channel->setupWithURL(*RtcServerUrl::Parse(client->data->signalUrl()), client->recorder, client->data,
                                  std::make_shared<RTCSettingContext>());
    client->channel->setupSignaleChannel();
    clients_.push_back(std::move(client));
    return *clients_.back();
  }

  // Builds the event that a finished login should have recorded, from the ids the channel itself
  // reports. A missing id becomes 0: handle 7 in room 42 without a session gives joined:7:42:0.
  static std::string Joined(const Client& c) {
    return "joined:" + std::to_string(c.handle().value_or(0)) + ":" + std::to_string(c.channel->getRoomID().value_or(0)) +
           ":" + std::to_string(c.channel->getSessionID().value_or(0));
  }
  // Asks for the channel's own state and for the delegate's event, as one may be there before the
  // other. Testing the session id first keeps a text with the placeholder 0 from being looked up.
  static bool LoggedIn(const Client& c) { return c.channel->getSessionID() && c.recorder->has(Joined(c)); }

  // Waits by running the run loop and gives false if the predicate has not held within the
  // timeout.
  bool Until(const std::function<bool()>& predicate, std::chrono::seconds timeout = 10s) {
    return RunLoop::runUntil(predicate, timeout);
  }
  // Polls the server's state on its own thread.
  bool ServerUntil(const std::function<bool(RoomdSignalCore&)>& predicate) {
    return Until([&] {
      bool done = false;
      server_->runSync([&](RoomdSignalCore& core) { done = predicate(core); });
      return done;
    });
  }
  // Copies the list inside runSync, so a test compares a snapshot. The tests compare it in order,
  // 1001 before 1002.
  std::vector<int64_t> Members(const std::string& room = "room-a") {
    std::vector<int64_t> members;
    server_->runSync([&](RoomdSignalCore& core) { members = core.roomMembers("app-1", room); });
    return members;
  }

  static TestPki* pki_;
  // A path without its ending: StartServer appends .pem for the certificate and .key for the key.
  static std::string cert_;
  std::unique_ptr<RoomdServer> server_;
  std::vector<std::unique_ptr<Client>> clients_;
};

TestPki* RoomdSignalChannelTest::pki_ = nullptr;
std::string RoomdSignalChannelTest::cert_;

TEST_P(RoomdSignalChannelTest, LoginLeaveDetachDestroy) {
  StartServer();
  Client& alice = Connect(1001);
  ASSERT_TRUE(Until([&] { return LoggedIn(alice); }));
  // Comparing the whole list checks the order too, and that nothing else was reported during the
  // login.
  EXPECT_EQ(alice.recorder->events(), (std::vector<std::string>{"state:201", "state:202", Joined(alice)}));
  Client& bob = Connect(1002);
  ASSERT_TRUE(Until([&] { return LoggedIn(bob); }));
  EXPECT_EQ(bob.channel->getRoomID(), alice.channel->getRoomID());
  EXPECT_NE(bob.channel->getSessionID(), alice.channel->getSessionID());
  EXPECT_EQ(Members(), (std::vector<int64_t>{1001, 1002}));

  alice.channel->leaveRoom();
  ASSERT_TRUE(Until([&] { return Members() == std::vector<int64_t>{1002}; }));
  alice.channel->detachHandle(alice.handle());
  ASSERT_TRUE(Until([&] { return alice.recorder->has("detached:" + std::to_string(*alice.handle())); }));
  alice.channel->destroySignalingChannel();
  // What remains is Bob's: two sessions with one handle each, less Alice's.
  ASSERT_TRUE(ServerUntil([](RoomdSignalCore& core) { return core.sessionCount() == 1 && core.handleCount() == 1; }));
  for (const auto& event : alice.recorder->events()) EXPECT_EQ(event.find("error"), std::string::npos) << event;
}

TEST_P(RoomdSignalChannelTest, RefusedLoginsReportTheClientsErrors) {
  StartServer();
  Client& alice = Connect(1001);
  ASSERT_TRUE(Until([&] { return LoggedIn(alice); }));
  // Same user id and same room as Alice, who is still logged in.
  Client& twin = Connect(1001);
  ASSERT_TRUE(Until([&] { return twin.recorder->has("error:436:RTC_USERID_ALREADY_EXIST_ERROR"); }));
  EXPECT_FALSE(twin.channel->getSessionID());
  EXPECT_EQ(Members(), (std::vector<int64_t>{1001}));

  // The room takes the six publishers the client asks for.
  for (int64_t id = 1002; id <= 1006; ++id) {
    // The refused twin must not have taken a place. If it had, 1006 would be the seventh and fail
    // here.
    Client& member = Connect(id);
    ASSERT_TRUE(Until([&] { return LoggedIn(member); }));
  }
  // Alice and 1002 to 1006 make six, so this is the first client past the limit.
  Client& seventh = Connect(1007);
  ASSERT_TRUE(Until([&] { return seventh.recorder->has("error:450:RTC_SIGNALLING_EXCEED_PUBLISHERS_LIMIT_ERROR"); }));
  EXPECT_EQ(Members().size(), 6u);
}

TEST_P(RoomdSignalChannelTest, MalformedMessageGetsAnErrorAndTheConnectionStaysUp) {
  StartServer();
  Client& alice = Connect(1001);
  ASSERT_TRUE(Until([&] { return LoggedIn(alice); }));
  platform::Error error;
  // Goes straight to the transport, past the channel's own message building, because the text has
  // to break off in the middle of the JSON.
  alice.channel->transport()->sendString("{\"janus\":", &error);
  ASSERT_TRUE(Until([&] { return alice.recorder->has("error:448:RTC_SIGNALLING_INTERNAL_ERROR"); }));
  // A request with its answer after the error shows that the same connection still works in both
  // directions.
  alice.channel->detachHandle(alice.handle());
  ASSERT_TRUE(Until([&] { return alice.recorder->has("detached:" + std::to_string(*alice.handle())); }));
  EXPECT_EQ(alice.channel->signalChannelStates(), RtcSignalChannel::kStateOpen);
}

// Puts the dispatch clock under the test's control. It has to be in place before Connect, so that
// the channel's timers are set on it from the start.
class RoomdSignalChannelClockTest : public RoomdSignalChannelTest {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::dispatch::SimulatedClock>();
    scoped_ = std::make_unique<platform::dispatch::ScopedClock>(clock_);
  }
  void TearDown() override {
    // The clients and the server close while the simulated clock is still installed; only then is
    // it taken away.
    RoomdSignalChannelTest::TearDown();
    scoped_.reset();
  }
  std::shared_ptr<platform::dispatch::SimulatedClock> clock_;
  std::unique_ptr<platform::dispatch::ScopedClock> scoped_;
};

TEST_P(RoomdSignalChannelClockTest, KeepAlivesAreAcknowledged) {
  StartServer();
  Client& alice = Connect(1001);
  ASSERT_TRUE(Until([&] { return LoggedIn(alice); }));
  for (uint64_t tick = 1; tick <= 4; ++tick) {
    // One step of 10 s is expected to bring exactly one keep-alive, so after step 3 the server has
    // answered three.
    clock_->AdvanceBy(10s);
    // Only the login transaction stays: every keep-alive got its ack.
    ASSERT_TRUE(ServerUntil([&](RoomdSignalCore& core) { return core.keepAlivesAnswered() == tick; }));
    ASSERT_TRUE(Until([&] { return alice.channel->pendingTransactionCount() == 1; }));
  }
  // The predicate is never true, so this just runs the loop for 50 ms and gives a late error or a
  // stray transaction time to show.
  RunLoop::runUntil([] { return false; }, 50ms);
  EXPECT_EQ(alice.channel->pendingTransactionCount(), 1u);
  EXPECT_TRUE(alice.channel->hasKeepAliveTimer());
  EXPECT_FALSE(alice.recorder->has("error:400:keep alive timeout"));
}

TEST_P(RoomdSignalChannelClockTest, SilentSessionsTimeOutAndFreeTheirPlace) {
  // This test never advances clock_, so the server's 300 ms run out while the clients' keep-alive
  // timers stand still.
  StartServer(300);
  Client& alice = Connect(1001);
  Client& bob = Connect(1002);
  ASSERT_TRUE(Until([&] { return LoggedIn(alice) && LoggedIn(bob); }));
  // Bob's process goes away without a word.
  bob.channel->setDelegate({});
  bob.channel->disConnect();
  // The simulated clock holds Alice's keep-alives back, so her session times out as well, and she is told.
  ASSERT_TRUE(Until([&] { return alice.recorder->has("error:400:KeepAlive timeOut"); }));
  ASSERT_TRUE(ServerUntil([](RoomdSignalCore& core) { return core.sessionCount() == 0 && core.handleCount() == 0; }));
  EXPECT_TRUE(Members().empty());
}

// Clients on KCP send no keep-alives: their carrier's datagrams keep the session.
using RoomdSignalChannelKcpTest = RoomdSignalChannelTest;

TEST_P(RoomdSignalChannelKcpTest, SessionsLiveOnTheCarriersDatagramsAndEndWithThem) {
  StartServer(300);
  Client& alice = Connect(1001);
  Client& bob = Connect(1002);
  ASSERT_TRUE(Until([&] { return LoggedIn(alice) && LoggedIn(bob); }));
  EXPECT_FALSE(alice.channel->hasKeepAliveTimer());
  // Bob's process goes away without a word; Alice stays, well past the session time-out.
  bob.channel->setDelegate({});
  bob.channel->disConnect();
  ASSERT_TRUE(Until([&] { return Members() == std::vector<int64_t>{1001}; }));
  // More than three times the 300 ms time-out: a session that had to be kept by keep-alive
  // messages would be gone by now.
  RunLoop::runUntil([] { return false; }, 1s);
  EXPECT_EQ(Members(), std::vector<int64_t>{1001});
  EXPECT_FALSE(alice.recorder->has("error:400:KeepAlive timeOut"));
  alice.channel->leaveRoom();
  ASSERT_TRUE(Until([&] { return Members().empty(); }));
}

// A message over roomd's limit on QUIC costs the connection; the session is still there to time out.
using RoomdSignalChannelQuicTest = RoomdSignalChannelTest;

TEST_P(RoomdSignalChannelQuicTest, OversizedMessageClosesTheConnection) {
  StartServer();
  Client& alice = Connect(1001);
  ASSERT_TRUE(Until([&] { return LoggedIn(alice); }));
  platform::Error error;
  // The text is well-formed JSON, 307200 letters with 12 characters around them, so its size is
  // the reason for the refusal and not its syntax.
  alice.channel->transport()->sendString("{\"janus\":\"" + std::string(300 * 1024, 'x') + "\"}", &error);
  // The login leaves three events, so index 3 is the first thing reported after the oversized
  // message.
  ASSERT_TRUE(Until([&] { return alice.recorder->events().size() > 3; }));
  EXPECT_EQ(alice.recorder->events()[3], "state:200") << ::testing::PrintToString(alice.recorder->events());
  // The default time-out of 60 s has not passed, so Alice keeps her place although her connection
  // is gone.
  EXPECT_EQ(Members(), (std::vector<int64_t>{1001}));
}

INSTANTIATE_TEST_SUITE_P(Carriers, RoomdSignalChannelTest,
                         ::testing::Values(Carrier::kWebSocket, Carrier::kQuic, Carrier::kKcp), CarrierName);
// The simulated clock drives keep-alives, which the KCP mode does not send (and its socket's poll).
INSTANTIATE_TEST_SUITE_P(Carriers, RoomdSignalChannelClockTest,
                         ::testing::Values(Carrier::kWebSocket, Carrier::kQuic), CarrierName);
// The alias gives these tests a suite name of their own, which lets them be instantiated for one
// carrier only.
INSTANTIATE_TEST_SUITE_P(Carriers, RoomdSignalChannelKcpTest, ::testing::Values(Carrier::kKcp), CarrierName);
INSTANTIATE_TEST_SUITE_P(Carriers, RoomdSignalChannelQuicTest, ::testing::Values(Carrier::kQuic), CarrierName);

}  // namespace
