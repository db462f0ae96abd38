// The SDK's signal channel in a room on roomd with its forwarding unit: publishing, automatic
// subscription, a second publisher, a publisher leaving (over each carrier), and the room commands.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "cindra_core/source/kcp/CindraKcp.h"
#include "cindra_core/source/quic/quic_conn.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/signal/CindraQUICCarrier.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "server/media/RoomdSfu.h"
#include "server/net/RoomdServer.h"
#include "support/kcp_test_keys.h"
#include "support/test_certs.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

// A path that cannot be opened gives an empty string and no error. Binary mode keeps the line ends
// as they are stored.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> EnvelopeKeys() { return testing_support::KcpTestKeys(); }

// The offer without header extensions and feedback lines: small enough for the KCP envelope.
std::string Compact(const std::string& sdp) {
  // getline splits at the line feed only, so a carriage return stays at the end of the line and is
  // written back with it.
  std::stringstream in(sdp);
  std::string line, out;
  while (std::getline(in, line)) {
    // Each SSRC keeps just its cname line: "a=ssrc:5 cname:x" stays, "a=ssrc:5 msid:y" goes.
    bool ssrcDetail = line.rfind("a=ssrc:", 0) == 0 && line.find(" cname:") == std::string::npos;
    if (line.rfind("a=extmap", 0) == 0 || line.rfind("a=rtcp-fb", 0) == 0 || ssrcDetail) continue;
    out += line + "\n";
  }
  return out;
}

enum class Carrier { kWebSocket, kQuic, kKcp };

// The answer a receiving client gives to roomd's offer: every section taken, receive only.
std::string AnswerFor(const std::string& offer) {
  std::stringstream in(offer);
  std::string line, out;
  while (std::getline(in, line)) {
    // Without the carriage return the whole-line comparisons below work for either kind of line
    // end; the output gets both characters back.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // These lines describe roomd as the sending side, so the client must not repeat them as its
    // own. The prefix a=ssrc covers a=ssrc-group as well.
    if (line == "a=ice-lite" || line.rfind("a=ssrc", 0) == 0 || line.rfind("a=candidate", 0) == 0 ||
        line == "a=end-of-candidates" || line.rfind("a=msid:", 0) == 0)
      continue;
    if (line == "a=sendonly") line = "a=recvonly";
    // An offer of actpass leaves the role to the answerer, and active makes the client the side
    // that opens the DTLS handshake.
    if (line == "a=setup:actpass") line = "a=setup:active";
    // Whatever was not matched passes unchanged, so the sections keep the offer's order and mids.
    out += line + "\r\n";
  }
  return out;
}

// Records like the signalling tests and answers every offer the way the session does.
class AnsweringRecorder : public signal_test::Recorder {
 public:
  // Weak, so that the recorder, which the channel gets as its delegate, does not keep the channel
  // alive. Connect sets it before setupWithURL; without it the queued answer finds no channel and
  // is dropped.
  std::weak_ptr<RtcSignalChannelMS> channel;
  // The offers in the order they arrived, added under offersMutex_.
  std::vector<Json::Value> offers;

  // The base class records the event before the answer is queued. A test can therefore see the
  // event while the subscription is still open, and has to wait for isSubscribing() to turn false
  // as well.
  void subscriberHandleRemoteJsep(std::optional<int64_t> h, const Json::Value& jsep, const StreamInfos& s) override {
    Recorder::subscriberHandleRemoteJsep(h, jsep, s);
    answer(h, jsep, true);
  }
  void unsubscriberHandleRemoteJsep(std::optional<int64_t> h, const Json::Value& jsep, const StreamInfos& s) override {
    Recorder::unsubscriberHandleRemoteJsep(h, jsep, s);
    answer(h, jsep, false);
  }

 private:
  // Builds the answer's text at once but sends it later from the main queue, outside the channel's
  // callback. The flag tells a subscribe offer from an unsubscribe offer.
  void answer(std::optional<int64_t> h, const Json::Value& jsep, bool subscribed) {
    std::string sdp = AnswerFor(jsep["sdp"].asString());
    {
      std::lock_guard<std::mutex> lock(offersMutex_);
      offers.push_back(jsep);
    }
    std::weak_ptr<RtcSignalChannelMS> weak = channel;
    // The block owns copies and a weak pointer, as the client may be torn down before it runs;
    // then it does nothing.
    platform::dispatch::DispatchQueue::Main()->Async([weak, h, sdp, subscribed] {
      auto c = weak.lock();
      if (!c) return;
      // Any result of these calls is dropped. They are here to keep the session's order: first the
      // call for the kind of offer, then the answer.
      if (subscribed) {
        c->getUserIDSubscribed();
      } else {
        c->getUserIDUnSubscribed();
      }
      c->subscriberCreateAnswer(h, sdp, false);
    });
  }
  std::mutex offersMutex_;
};

// The recorder is of the answering kind, so a client completes its subscriptions without help from
// the test.
struct Client {
  std::shared_ptr<RtcRoomClientData> data;
  std::shared_ptr<AnsweringRecorder> recorder = std::make_shared<AnsweringRecorder>();
  std::shared_ptr<RtcSignalChannelMS> channel;
  std::optional<int64_t> handle() const { return channel->getHandleIDByUserID(data->userId); }
};

// Holds one roomd with its forwarding unit and the clients connected to it. carrier_ has to be set
// before StartServer and Connect, because both branch on it: the first for the listeners, the
// second for the URL and the mode.
class RoomdSignalRoomTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(60000); }
  void StartServer(int64_t sessionTimeoutMs) {
    // A test may call this again for another time-out. The old server goes first, since it was
    // built on the sfu_ that the next line replaces.
    server_.reset();
    sfu_ = std::make_shared<RoomdSfu>(RoomdSfu::Options{});
    RoomdServer::Options options;
    options.core.sessionTimeoutMs = sessionTimeoutMs;
    // WebSocket gets no certificate here, which fits the plain ws URL in Connect.
    if (carrier_ == Carrier::kQuic) {
      options.tlsCert = cert_ + ".pem";
      options.tlsKey = cert_ + ".key";
      options.quicPort = 0;
    } else if (carrier_ == Carrier::kKcp) {
      options.kcpPort = 0;
      options.kcpEnvelopeKeys = EnvelopeKeys();
    }
    server_ = std::make_unique<RoomdServer>(options, sfu_);
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
  }
  // Clients first, then the server, then the forwarding unit the server was given. The delegates
  // are removed before closing, so that the recorders hear nothing of it and queue no more
  // answers.
  void TearDown() override {
    for (auto& client : clients_) {
      client->channel->setDelegate({});
      client->channel->disConnect();
    }
    RunLoop::runPending();
    clients_.clear();
    RunLoop::runPending();
    server_.reset();
    sfu_.reset();
  }

  // Connects, logs in and waits, so the caller gets a client that already has its session and its
  // handle. The room and the user are not in the URL; they come from the client data.
  Client& Connect(int64_t userId, const std::string& room = "room-b") {
    auto client = std::make_unique<Client>();
    client->data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("roomd-token"));
    client->data->updateUserId(userId, "user" + std::to_string(userId), room);
    auto settings = std::make_shared<RTCSettingContext>();
    settings->loadDefault();
    // With this the channel asks for other publishers' streams by itself. The tests below never
    // call for a subscription and depend on it.
    settings->setIsAutoSubscribe(true);
    settings->setHasRemoteAudio(true);
    settings->setHasRemoteVideo(true);
    client->channel = RtcSignalChannelMS::create();
    client->recorder->channel = client->channel;
    std::string url = "ws://127.0.0.1:" + std::to_string(server_->port()) + "/";
    if (carrier_ == Carrier::kQuic) {
      client->data->signalChannelMode = 1;
      url = "https://localhost:" + std::to_string(server_->quicPort()) + "/janus?appid=app-1";
    } else if (carrier_ == Carrier::kKcp) {
      client->data->signalChannelMode = 2;
      url = "udp://127.0.0.1:" + std::to_string(server_->kcpPort()) + "/janus?appid=app-1";
    }
    client->channel->setupWithURL(*RtcServerUrl::Parse(url), client->recorder, client->data, settings);
    client->channel->setupSignaleChannel();
    clients_.push_back(std::move(client));
    Client& c = *clients_.back();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a reference. After a failed wait the caller still gets the client.
    EXPECT_TRUE(Until([&] { return c.channel->getSessionID() && c.handle(); }));
    return c;
  }

  // Publishes the stored Chromium offer and returns once roomd's answer has reached the recorder.
  // The stream list describes mid 0 as audio and mid 1 as video; subscribers see a third stream
  // for the data section.
  void Publish(Client& c) {
    auto set = std::make_shared<RtcSubscribingStreamInfoMS>();
    for (const char* mid : {"0", "1"}) {
      auto info = std::make_shared<MidInfo>();
      info->feedMid = mid;
      info->desc = std::string(mid) == "0" ? "audio" : "video";
      set->midInfoList.push_back(info);
    }
    // Only KCP needs the shortened offer; the other carriers send it whole.
    c.channel->publisherCreateOffer(c.handle(), set, carrier_ == Carrier::kKcp ? Compact(kOffer) : kOffer);
    ASSERT_TRUE(Until([&] { return c.recorder->has("pubjsep:" + std::to_string(*c.handle()) + ":answer"); }));
  }

  // Finds an event by its two ends, for texts with an id in the middle that the test does not
  // know. The length check keeps the ends from sharing characters: "leaving:2001" has 12, while
  // the prefix "leaving:" and the suffix ":2001" need 13, so it does not match.
  static bool Saw(const Client& c, const std::string& prefix, const std::string& suffix) {
    for (const auto& e : c.recorder->events()) {
      if (e.rfind(prefix, 0) == 0 && e.size() >= prefix.size() + suffix.size() &&
          e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    }
    return false;
  }
  // Looks at the start of each event only, so the word error further inside a text does not count.
  static bool NoErrors(const Client& c) {
    for (const auto& e : c.recorder->events()) {
      if (e.rfind("error", 0) == 0) return false;
    }
    return true;
  }
  bool Until(const std::function<bool()>& predicate) { return RunLoop::runUntil(predicate, 10s); }
  size_t Subscribers() {
    size_t n = 0;
    server_->runSync([&](RoomdSignalCore& core) { n = core.subscriberCount(); });
    return n;
  }

  const std::string kOffer = ReadFile(MRTC_FIXTURES_DIR "/sdp/chromium_offer_av_data.sdp");
  // The plain TEST_F tests keep this value; the carrier fixture overwrites it in SetUp.
  Carrier carrier_ = Carrier::kWebSocket;
  static std::string cert_;  // for QUIC
  // Shared with the server, so that a test can ask for the number of transports directly.
  std::shared_ptr<RoomdSfu> sfu_;
  std::unique_ptr<RoomdServer> server_;
  std::vector<std::unique_ptr<Client>> clients_;
};

std::string RoomdSignalRoomTest::cert_;

// The base is already a GoogleTest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class RoomdSignalRoomCarrierTest : public RoomdSignalRoomTest, public ::testing::WithParamInterface<Carrier> {
 protected:
  // Runs before any parameter is known, so QUIC and KCP are both prepared even for the WebSocket
  // run.
  static void SetUpTestSuite() {
    pki_ = new testing_support::TestPki(testing_support::TestPki::Create());
    cert_ = pki_->Issue("roomd", "DNS:localhost,IP:127.0.0.1");
    cindra::quic::QUICConn::set_ca_file(pki_->caCert);
    CindraQUICCarrier::install();
    ASSERT_TRUE(CindraKcp::setEnvelopeKeys(EnvelopeKeys()));
  }
  static void TearDownTestSuite() {
    // The maker and the CA file are static, so they are reset before the certificates go.
    RtcSignalCarrierFactory::setQuicMaker(nullptr);
    cindra::quic::QUICConn::set_ca_file("");
    pki_->Remove();
    delete pki_;
  }
  // Replaces the base SetUp without calling it: the base would start a WebSocket server before
  // carrier_ is set.
  void SetUp() override {
    carrier_ = GetParam();
    StartServer(60000);
  }
  static testing_support::TestPki* pki_;
};

testing_support::TestPki* RoomdSignalRoomCarrierTest::pki_ = nullptr;

TEST_P(RoomdSignalRoomCarrierTest, PublishSubscribeAndLeave) {
  Client& alice = Connect(2001);
  Publish(alice);

  // Bob finds Alice in his login answer and subscribes to her three streams (audio, video, data).
  Client& bob = Connect(2002);
  ASSERT_TRUE(Until([&] { return Saw(bob, "subjsep:", ":3"); })) << ::testing::PrintToString(bob.recorder->events());
  // The offer has been seen, but the answer goes out later from the main queue. The lookups by mid
  // wait until that exchange is over.
  ASSERT_TRUE(Until([&] { return !bob.channel->isSubscribing(); }));
  EXPECT_EQ(bob.recorder->count("userjoined:2001:user2001:nil"), 1u);
  EXPECT_EQ(bob.channel->getUserIDByMidID("0"), 2001);
  EXPECT_EQ(bob.channel->getUserIDByMidID("1"), 2001);
  EXPECT_EQ(bob.channel->getStreamDescByMidID("1"), "video");
  // The SSRCs bound from roomd's offer are the ones it forwards with.
  std::string videoSsrc = bob.channel->getStreamSsrcByMidID("1").value_or("");
  ASSERT_FALSE(videoSsrc.empty());
  // Looks the same stream up from the other side: mid 1 gave the SSRC, and the SSRC has to lead
  // back to Alice.
  EXPECT_EQ(bob.channel->getUserIDBySSRC(videoSsrc), 2001);
  EXPECT_NE(videoSsrc, "1399010759");  // mapped, not Alice's own

  // Carol publishes later: Bob widens his subscription and gets a new offer for her.
  Client& carol = Connect(2003);
  Publish(carol);
  // Alice's three streams hold mids 0 to 2, so Carol's begin at 3 and her video is 4.
  ASSERT_TRUE(Until([&] { return bob.channel->getUserIDByMidID("4") == 2003 && !bob.channel->isSubscribing(); }));
  EXPECT_EQ(bob.channel->getUserIDByMidID("3"), 2003);
  // One start for Alice and one for Carol: her three streams are asked for together.
  EXPECT_EQ(bob.recorder->count("subscribestart"), 2u);

  // Alice leaves: Bob unsubscribes her streams, gets the narrowed offer, and answers it.
  alice.channel->leaveRoom();
  ASSERT_TRUE(Until([&] { return Saw(bob, "unsubjsep:", ":3"); }));
  ASSERT_TRUE(Until([&] { return !bob.channel->isUnSubscribing(); }));
  EXPECT_FALSE(bob.channel->getUserWithID(2001));
  // The mids are not renumbered; Carol's video stays at 4 although Alice's sections are no longer
  // in use.
  EXPECT_EQ(bob.channel->getUserIDByMidID("4"), 2003);
  EXPECT_TRUE(Saw(bob, "leaving:", ":2001"));
  // Alice's subscriber handle goes with her session.
  EXPECT_EQ(Subscribers(), 3u);
  alice.channel->destroySignalingChannel();
  ASSERT_TRUE(Until([&] { return Subscribers() == 2; }));
  EXPECT_TRUE(NoErrors(alice));
  EXPECT_TRUE(NoErrors(bob));
  EXPECT_TRUE(NoErrors(carol));
}

INSTANTIATE_TEST_SUITE_P(Carriers, RoomdSignalRoomCarrierTest,
                         ::testing::Values(Carrier::kWebSocket, Carrier::kQuic, Carrier::kKcp),
                         [](const ::testing::TestParamInfo<Carrier>& info) {
                           return info.param == Carrier::kWebSocket ? "WebSocket"
                                  : info.param == Carrier::kQuic    ? "Quic"
                                                                    : "Kcp";
                         });

}  // namespace

namespace {

// Takes two members through the commands in one session. Kicking off and disbanding come last,
// since they remove the members that the earlier steps need.
TEST_F(RoomdSignalRoomTest, RoomCommands) {
  Client& alice = Connect(2101);
  Client& bob = Connect(2102);
  ASSERT_TRUE(Until([&] { return alice.recorder->has("userjoined:2102:user2102:nil"); }));

  EXPECT_EQ(bob.channel->sendData("hello", false), 0);
  ASSERT_TRUE(Until([&] { return alice.recorder->has("message"); }));
  EXPECT_EQ(bob.channel->sendDataWithUserId("to alice", 2101, false), 0);
  // The recorder keeps the first message, so the second shows as a count of two.
  ASSERT_TRUE(Until([&] { return alice.recorder->count("message") == 2; }));
  EXPECT_FALSE(bob.recorder->has("message"));  // not to the sender

  // The attribute is stored by roomd and spread to the room by the client itself.
  alice.channel->setAttribute("attr-a");
  ASSERT_TRUE(Until([&] { return bob.recorder->has("attribute"); }));
  // Asks roomd for the stored value. The reply is recorded as a second attribute event, after the
  // one that Alice's client spread.
  EXPECT_EQ(bob.channel->getAttribute(2101), 0);
  ASSERT_TRUE(Until([&] { return bob.recorder->count("attribute") == 2; }));
  EXPECT_EQ(bob.channel->getUserWithID(2101)->attribute, "attr-a");

  // Forwarding switch: both members hear of it.
  alice.channel->signalShutupUser(2102, false);
  ASSERT_TRUE(Until([&] { return alice.recorder->has("shutup") && bob.recorder->has("shutup"); }));
  // The flag says whether to forward: false brought shutup, true brings disshutup.
  alice.channel->signalShutupUser(2102, true);
  ASSERT_TRUE(Until([&] { return alice.recorder->has("disshutup") && bob.recorder->has("disshutup"); }));

  // No live push from a loopback service: the client hears that it failed.
  alice.channel->startLiveServerStreaming("rtmp://127.0.0.1/live", false, false, "", 0);
  ASSERT_TRUE(Until([&] { return alice.recorder->has("livepublish"); }));

  alice.channel->signalKickoffUser(2102);
  ASSERT_TRUE(Until([&] { return bob.recorder->has("kickoff:2102") && alice.recorder->has("kickoff:2102"); }));
  // The event does not prove that the room's list has changed already, so the membership is polled
  // on its own.
  ASSERT_TRUE(Until([&] {
    bool gone = false;
    server_->runSync([&](RoomdSignalCore& core) { gone = core.roomMembers("app-1", "room-b") == std::vector<int64_t>{2101}; });
    return gone;
  }));

  alice.channel->signalDisbandRoom();
  ASSERT_TRUE(Until([&] { return alice.recorder->has("disbanded:" + signal_test::id(alice.channel->getRoomID())); }));
  ASSERT_TRUE(Until([&] {
    // Starts at 1, so that the predicate cannot hold unless the server's count was really read.
    size_t sessions = 1;
    server_->runSync([&](RoomdSignalCore& core) { sessions = core.sessionCount(); });
    // Zero covers both members: the session of Bob, who was kicked off, has to be gone as well as
    // Alice's.
    return sessions == 0;
  }));
  // The failed live push arrived as a livepublish event, so even here no event may start with
  // error.
  for (const auto& e : alice.recorder->events()) EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
}

}  // namespace

namespace {

// Clients that vanish without a word: their sessions time out and their transports go.
TEST_F(RoomdSignalRoomTest, VanishedClientsFreeTheirTransportsAfterTheSessionTimeOut) {
  // Replaces the server that SetUp has started. This has to come before the first Connect, or the
  // clients would lose their connection.
  StartServer(2000);
  Client& alice = Connect(2201);
  Publish(alice);
  Client& bob = Connect(2202);
  ASSERT_TRUE(Until([&] { return Saw(bob, "subjsep:", ":3") && !bob.channel->isSubscribing(); }));
  // One transport for Alice, who publishes, and one for Bob, who subscribes.
  EXPECT_EQ(sfu_->transportCount(), 2u);
  for (Client* c : {&alice, &bob}) {
    c->channel->setDelegate({});
    c->channel->disConnect();
  }
  // The 10 s limit of Until leaves room for the 2 s time-out.
  ASSERT_TRUE(Until([&] { return sfu_->transportCount() == 0; }));
  size_t sessions = 1, handles = 1;
  // Read once, without waiting again: sessions and handles must be gone no later than the
  // transports.
  server_->runSync([&](RoomdSignalCore& core) {
    sessions = core.sessionCount();
    handles = core.handleCount();
  });
  EXPECT_EQ(sessions, 0u);
  EXPECT_EQ(handles, 0u);
}

}  // namespace

namespace {

// Alice's streams relayed into another room: its members see a publisher there and subscribe.
TEST_F(RoomdSignalRoomTest, MediaRelayIntoAnotherRoom) {
  Client& alice = Connect(2301);
  Publish(alice);
  alice.channel->startRoomMediaRelay("room-c", 5001, std::string("relay-token"));
  // This event belongs to the start of the relay; stopping it adds a second one, hence the count
  // of two below.
  ASSERT_TRUE(Until([&] { return alice.recorder->has("mediarelay"); }));

  // Dave joins room-c only, so whatever he sees of Alice has come through the relay.
  Client& dave = Connect(2302, "room-c");
  ASSERT_TRUE(Until([&] { return Saw(dave, "subjsep:", ":3") && !dave.channel->isSubscribing(); }));
  EXPECT_TRUE(dave.recorder->has("userjoined:5001:user2301:nil"));
  // In room-c the streams belong to the id given to the relay, 5001, and not to Alice's own 2301;
  // only her name is carried over.
  EXPECT_EQ(dave.channel->getUserIDByMidID("1"), 5001);

  // Stopping every relay takes her out of room-c again.
  alice.channel->stopRoomMediaRelayAll();
  ASSERT_TRUE(Until([&] { return alice.recorder->count("mediarelay") == 2; }));
  ASSERT_TRUE(Until([&] { return Saw(dave, "leaving:", ":5001"); }));
  EXPECT_FALSE(dave.channel->getUserWithID(5001));
  EXPECT_TRUE(NoErrors(alice));
  EXPECT_TRUE(NoErrors(dave));
}

}  // namespace
