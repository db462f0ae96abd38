// Two room facades in the pruned mode through roomd (one join request, remote descriptions made
// locally, room control on the data channels), over each signalling carrier: they see, draw and
// hear each other, exchange user messages, unpublish and publish again, switch roles and leave.
// And the same facades in the standard mode with their user messages and network quality on the
// data channels.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/kcp/skcp_envelope.h"
#include "cindra_core/source/quic/quic_conn.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/view.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "support/kcp_test_keys.h"
#include "support/child_process.h"
#include "support/facade_media.h"
#include "support/test_certs.h"
#include "unit/sdk/config/RtcStateLogCapture.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

enum class Carrier { kWebSocket, kQuic, kKcp };

std::string CarrierName(const testing::TestParamInfo<Carrier>& info) {
  switch (info.param) {
    case Carrier::kWebSocket: return "WebSocket";
    case Carrier::kQuic: return "Quic";
    case Carrier::kKcp: return "Kcp";
  }
  return "";
}

std::vector<std::string> EnvelopeKeys() { return testing_support::KcpTestKeys(); }

// What a member sees of the room; main thread.
class Member : public MirelRtcRoomDelegate,
               public RTCRemoteVideoRenderDelegate,
               public std::enable_shared_from_this<Member> {
 public:
  std::shared_ptr<MirelRtcRoomApi> api;
  std::vector<std::string> events;
  std::vector<std::string> messages;
  std::map<int64_t, int> quality;  // network-quality reports by user
  std::map<int64_t, std::shared_ptr<RTCRemoteVideoView>> views;
  std::map<int64_t, int> framesOf;

  void onLoginSuccess(int64_t, int64_t uid, int32_t) override { events.push_back("login " + std::to_string(uid)); }
  void onError(int64_t code, const std::string& msg, const Json::Value&) override {
    events.push_back("error " + std::to_string(code) + " " + msg);
  }
  void onRemoteUserJoinRoom(int64_t uid, const std::string&) override {
    events.push_back("joined " + std::to_string(uid));
    if (views.count(uid)) return;
    auto view = RTCRemoteVideoView::initWithDelegate({});
    view->videoView()->setFrame({0, 0, 320, 240});
    view->setRenderDelegate(weak_from_this());
    views[uid] = view;
    api->setRemoteDisplay(view, uid);
  }
  void onConnectionStateChanged(int64_t state, int64_t) override { events.push_back("state " + std::to_string(state)); }
  void onRemoteUserLeaveRoom(int64_t uid, const std::string&) override {
    events.push_back("left " + std::to_string(uid));
  }
  void onVideoStreamChangedState(int64_t uid, const std::string&, const std::string& desc, int64_t state) override {
    events.push_back("stream " + std::to_string(uid) + " " + desc + " " + std::to_string(state));
  }
  // Texts and quality reports come on the engine's threads: kept on main like the rest.
  void onTextMessageArrival(const RtcMessageInfo& info) override {
    OnMain([text = info.message](Member& m) { m.messages.push_back(text); });
  }
  void onNetworkQuality(uint64_t uid, uint64_t, uint64_t) override {
    OnMain([uid](Member& m) { ++m.quality[static_cast<int64_t>(uid)]; });
  }
  void OnMain(std::function<void(Member&)> block) {
    platform::dispatch::DispatchQueue::Main()->Async([weak = weak_from_this(), block = std::move(block)] {
      if (auto self = weak.lock()) block(*self);
    });
  }
  void onSwitchRole(int64_t code, const std::string& msg) override {
    events.push_back("switch " + std::to_string(code) + (msg.empty() ? "" : " " + msg));
  }
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView& view, const std::shared_ptr<RtcVideoFrame>&) override {
    for (const auto& [uid, v] : views) {
      if (v.get() == &view) ++framesOf[uid];
    }
  }
  int frames(int64_t uid) const {
    auto it = framesOf.find(uid);
    return it == framesOf.end() ? 0 : it->second;
  }
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  bool got(const std::string& m) const { return std::find(messages.begin(), messages.end(), m) != messages.end(); }
  int count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

class RoomdCarrierTest : public ::testing::TestWithParam<Carrier> {
 protected:
  static void SetUpTestSuite() {
    pki_ = new testing_support::TestPki(testing_support::TestPki::Create());
    cert_ = pki_->Issue("roomd", "DNS:localhost,IP:127.0.0.1");
    cindra::quic::QUICConn::set_ca_file(pki_->caCert);
  }
  static void TearDownTestSuite() {
    cindra::quic::QUICConn::set_ca_file("");
    pki_->Remove();
    delete pki_;
    pki_ = nullptr;
  }

  void SetUp() override {
    const std::string binary = MRTC_BINARY_DIR "/server/roomd";
    if (!std::filesystem::exists(binary)) GTEST_SKIP() << "roomd not built";
    data_ = ::testing::TempDir() + "/pruned_roomd_data";
    std::filesystem::remove_all(data_);
    std::vector<std::string> args{binary, "--listen", "127.0.0.1", "--port", "0", "--data-dir", data_};
    if (GetParam() == Carrier::kQuic) {
      args.insert(args.end(), {"--tls-cert", cert_ + ".pem", "--tls-key", cert_ + ".key", "--quic-port", "0"});
    } else if (GetParam() == Carrier::kKcp) {
      args.insert(args.end(), {"--kcp-port", "0", "--kcp-keys", testing_support::KcpTestKeysFile()});
    }
    server_ = std::make_unique<testing_support::ChildProcess>(args);
    auto port = server_->WaitFor("PORT ");
    ASSERT_TRUE(port);
    port_ = std::stoi(*port);
    if (GetParam() == Carrier::kQuic) {
      auto quic = server_->WaitFor("QUIC PORT ");
      ASSERT_TRUE(quic);
      carrierPort_ = std::stoi(*quic);
    } else if (GetParam() == Carrier::kKcp) {
      auto kcp = server_->WaitFor("KCP PORT ");
      ASSERT_TRUE(kcp);
      carrierPort_ = std::stoi(*kcp);
    }
    platform::media::VirtualAudioEndpoint::Options audio;
    audio.tone_hz = 440;
    media_ = std::make_unique<testing_support::FacadeMedia>(audio);
    if (getenv("E2E_VERBOSE")) MirelRtcRoomApi::setVerbose(true);
  }
  void TearDown() override {
    for (auto& m : members_) {
      if (m->api) m->api->logoutRtcRoom();
    }
    RunLoop::runUntil([] { return false; }, 300ms);
    members_.clear();
    media_.reset();
    if (server_) server_->Kill();
  }

  std::string SignalUrl() const {
    switch (GetParam()) {
      case Carrier::kWebSocket: return "ws://127.0.0.1:" + std::to_string(port_) + "/janus";
      case Carrier::kQuic: return "quic://localhost:" + std::to_string(carrierPort_) + "/janus";
      case Carrier::kKcp: return "udp://127.0.0.1:" + std::to_string(carrierPort_) + "/janus";
    }
    return "";
  }

  std::shared_ptr<RtcParameterSettings> Settings(bool pruned) const {
    auto settings = std::make_shared<RtcParameterSettings>();
    settings->enablePruneSignal = pruned;
    settings->hasData = true;
    settings->isEnableNetworkQuality = true;
    settings->signalChannelMode = GetParam() == Carrier::kQuic ? 1 : GetParam() == Carrier::kKcp ? 2 : 0;
    return settings;
  }

  std::shared_ptr<Member> Join(int64_t uid, bool frontCamera, std::shared_ptr<RtcParameterSettings> settings,
                               int64_t role = 1, const std::string& token = "e2e-token", bool keys = true) {
    auto m = std::make_shared<Member>();
    m->api = MirelRtcRoomApi::initSDKWithAppID("app-e2e", token, m);
    m->api->setParamSettings(settings, 1);
    m->api->enableStatsToServer(false, "online");
    m->api->setEngineStateStatistics(true);
    m->api->setCameraFace(frontCamera);
    m->api->setSignalServerWithUrl(SignalUrl());
    if (GetParam() == Carrier::kKcp && keys) m->api->setKcpEnvelopeKeys(EnvelopeKeys());
    LoginOptions options;
    options.isCompulsive = false;
    options.roleType = role;
    EXPECT_TRUE(m->api->loginRtcRoomWithRoomName("e2e-room", uid, "user" + std::to_string(uid), options));
    members_.push_back(m);
    return m;
  }

  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return RunLoop::runUntil(done, timeout);
  }
  static std::string Events(const std::shared_ptr<Member>& m) { return testing::PrintToString(m->events); }

  static testing_support::TestPki* pki_;
  static std::string cert_;
  std::unique_ptr<testing_support::ChildProcess> server_;
  std::unique_ptr<testing_support::FacadeMedia> media_;
  std::string data_;
  int port_ = 0, carrierPort_ = 0;
  std::vector<std::shared_ptr<Member>> members_;
};

testing_support::TestPki* RoomdCarrierTest::pki_ = nullptr;
std::string RoomdCarrierTest::cert_;

using MirelRtcRoomApiPrunedRoomdTest = RoomdCarrierTest;

// A text sent before the channels are open is lost (nothing is queued): send until heard.
bool SendUntilHeard(const std::shared_ptr<Member>& from, const std::shared_ptr<Member>& to, const std::string& text,
                    int64_t userId) {
  bool sent = false;
  for (int tries = 0; tries < 40; ++tries) {
    // -1 while the sender's channel is not open.
    sent |= (userId ? from->api->sendMessage(text, userId) : from->api->sendMessage(text)) == 0;
    if (RunLoop::runUntil([&] { return to->got(text); }, 500ms)) return sent;
  }
  return false;
}


TEST_P(MirelRtcRoomApiPrunedRoomdTest, TwoAnchorsSeeHearAndMessageEachOtherThenOneLeaves) {
  auto alice = Join(1001, true, Settings(true));
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << Events(alice);
  auto bob = Join(1002, false, Settings(true));
  ASSERT_TRUE(Pump([&] { return bob->saw("login 1002") && alice->saw("joined 1002") && bob->saw("joined 1001"); }))
      << Events(alice) << Events(bob);
  // Each draws the other's camera through a receive slot of its one subscriber connection.
  ASSERT_TRUE(Pump([&] { return alice->frames(1002) >= 20 && bob->frames(1001) >= 20; }))
      << alice->frames(1002) << " " << bob->frames(1001) << Events(alice) << Events(bob);
  // And plays the other's tone.
  ASSERT_TRUE(Pump([&] { return media_->endpoint().frames_played() > 48000; }));

  // User messages both ways over the data channels: to everyone and to one user.
  ASSERT_TRUE(SendUntilHeard(alice, bob, "hello everyone", 0)) << testing::PrintToString(bob->messages);
  ASSERT_TRUE(SendUntilHeard(bob, alice, "hello alice", 1001)) << testing::PrintToString(alice->messages);
  EXPECT_EQ(alice->count("error"), 0) << Events(alice);
  EXPECT_EQ(bob->count("error"), 0) << Events(bob);

  // Bob hangs up as the demo does: Alice hears of it.
  bob->api->stopPublishStreaming(true);
  ASSERT_TRUE(bob->api->logoutRtcRoom());
  ASSERT_TRUE(Pump([&] { return alice->saw("left 1002"); })) << Events(alice);
}

// SDES keys instead of DTLS: the data channels' SCTP (or KCP) travels on ICE encrypted with them, and
// the room control with it.
TEST_P(MirelRtcRoomApiPrunedRoomdTest, SdesRoomOpensDataChannelsAndCarriesMessages) {
  auto sdes = [&] {
    auto settings = Settings(true);
    settings->keyExchangeMethod = 2;
    return settings;
  };
  auto alice = Join(1001, true, sdes());
  auto bob = Join(1002, false, sdes());
  ASSERT_TRUE(Pump([&] { return alice->saw("joined 1002") && bob->saw("joined 1001"); })) << Events(alice) << Events(bob);
  ASSERT_TRUE(Pump([&] { return alice->frames(1002) >= 10 && bob->frames(1001) >= 10; }))
      << Events(alice) << Events(bob);
  ASSERT_TRUE(SendUntilHeard(bob, alice, "sdes hello", 0)) << testing::PrintToString(alice->messages);
  ASSERT_TRUE(SendUntilHeard(alice, bob, "sdes reply", 1002)) << testing::PrintToString(bob->messages);
  EXPECT_EQ(alice->count("error"), 0) << Events(alice);
  EXPECT_EQ(bob->count("error"), 0) << Events(bob);
}

// Frames from a user stopped arriving: no new one for a second.
bool FramesStopped(const std::shared_ptr<Member>& m, int64_t uid) {
  for (int tries = 0; tries < 15; ++tries) {
    int before = m->frames(uid);
    RunLoop::runUntil([] { return false; }, 1s);
    if (m->frames(uid) == before) return true;
  }
  return false;
}

TEST_P(MirelRtcRoomApiPrunedRoomdTest, AnchorUnpublishesAndPublishesAgain) {
  auto alice = Join(1001, true, Settings(true));
  auto bob = Join(1002, false, Settings(true));
  // A stop before the login is reported does nothing: media can flow a little before that report.
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001") && bob->frames(1001) >= 10; }))
      << Events(alice) << Events(bob);
  alice->api->stopPublishStreaming(false);
  ASSERT_TRUE(FramesStopped(bob, 1001)) << bob->frames(1001);
  const int paused = bob->frames(1001);
  alice->api->publishStreaming();
  ASSERT_TRUE(Pump([&] { return bob->frames(1001) >= paused + 10; })) << paused << " " << bob->frames(1001);
  EXPECT_EQ(alice->count("error"), 0) << Events(alice);
  EXPECT_EQ(bob->count("error"), 0) << Events(bob);
}

// An audience member receives only; it switches to anchor and is seen, then back to audience.
TEST_P(MirelRtcRoomApiPrunedRoomdTest, AudienceWatchesThenSwitchesRoleBothWays) {
  auto alice = Join(1001, true, Settings(true));
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << Events(alice);
  auto carol = Join(1003, false, Settings(true), 2);
  ASSERT_TRUE(Pump([&] { return carol->saw("login 1003") && alice->saw("joined 1003"); }))
      << Events(alice) << Events(carol);
  ASSERT_TRUE(Pump([&] { return carol->frames(1001) >= 10; })) << Events(carol);
  EXPECT_EQ(alice->frames(1003), 0);

  if (GetParam() == Carrier::kKcp) {
    // The UDP signalling mode ends its signalling after the join: no role switch there.
    carol->api->switchRole(1);
    ASSERT_TRUE(Pump([&] { return carol->saw("switch 508 cfg.signalChannelMode = RTC_SIGNAL_CHANNEL_MODE_UDP"); }))
        << Events(carol);
    return;
  }
  carol->api->switchRole(1);
  ASSERT_TRUE(Pump([&] { return carol->saw("switch 0"); })) << Events(carol);
  ASSERT_TRUE(Pump([&] { return alice->frames(1003) >= 10; })) << Events(alice);
  // She still watches Alice.
  const int watched = carol->frames(1001);
  ASSERT_TRUE(Pump([&] { return carol->frames(1001) >= watched + 10; }));

  carol->api->switchRole(2);
  ASSERT_TRUE(Pump([&] { return carol->count("switch 0") == 2; })) << Events(carol);
  ASSERT_TRUE(FramesStopped(alice, 1003));
  EXPECT_FALSE(alice->saw("left 1003")) << Events(alice);
  // And back to anchor: the slot that carried her carries her again.
  const int before = alice->frames(1003);
  carol->api->switchRole(1);
  ASSERT_TRUE(Pump([&] { return carol->count("switch 0") == 3; })) << Events(carol);
  ASSERT_TRUE(Pump([&] { return alice->frames(1003) >= before + 10; })) << Events(alice);
  EXPECT_EQ(alice->count("error"), 0) << Events(alice);
  EXPECT_EQ(carol->count("error"), 0) << Events(carol);
}

using MirelRtcRoomApiStandardDataRoomdTest = RoomdCarrierTest;

// The standard mode: user messages and the network-quality broadcast travel on the publishers'
// data channels, relayed by roomd; the receiver hands on valid UTF-8 text and keeps the quality.
TEST_P(MirelRtcRoomApiStandardDataRoomdTest, UserMessagesAndNetworkQualityReachTheOtherMember) {
  auto alice = Join(1001, true, Settings(false));
  auto bob = Join(1002, false, Settings(false));
  ASSERT_TRUE(Pump([&] { return alice->saw("joined 1002") && bob->saw("joined 1001") && bob->frames(1001) >= 5; }))
      << Events(alice) << Events(bob);
  RtcStateLogCapture log;
  ASSERT_TRUE(SendUntilHeard(alice, bob, "from alice \u00e9t\u00e9", 0));
  ASSERT_TRUE(SendUntilHeard(bob, alice, "from bob", 1001)) << testing::PrintToString(alice->messages);
  // The receive path: a text is logged by its channel and size, never its body; room traffic words
  // keep a text out of the log but it is still handed on; bytes that are not UTF-8 come as no text.
  EXPECT_TRUE(log.contains("didReceiveMessageWithBuffer label:MRTC_CLIENT_P2P_MESSAGE, length:16")) << log.joined();
  EXPECT_FALSE(log.contains("from alice"));
  const std::string quiet = "usermessage: hi there";
  ASSERT_TRUE(SendUntilHeard(alice, bob, quiet, 0));
  EXPECT_FALSE(log.contains("length:" + std::to_string(quiet.size()))) << log.joined();
  const size_t before = bob->messages.size();
  for (int tries = 0; tries < 40 && bob->messages.size() == before; ++tries) {
    alice->api->sendMessage(std::string("\xc3\x28 not text"));
    RunLoop::runUntil([&] { return bob->messages.size() > before; }, 500ms);
  }
  ASSERT_GT(bob->messages.size(), before);
  EXPECT_EQ(bob->messages.back(), "");
  // Each hears the other's quality (the statistics timer broadcasts it every 5 s).
  ASSERT_TRUE(Pump([&] { return alice->quality[1002] > 0 && bob->quality[1001] > 0; }, 30s));
  // The quality broadcast is taken, never handed on as a message.
  for (const auto& m : bob->messages) EXPECT_EQ(m.find("txquality"), std::string::npos) << m;
}

// The standard mode does not run over KCP (the facade refuses that login).
INSTANTIATE_TEST_SUITE_P(Carriers, MirelRtcRoomApiStandardDataRoomdTest,
                         ::testing::Values(Carrier::kWebSocket, Carrier::kQuic),
                         CarrierName);

using MirelRtcRoomApiKcpFailureRoomdTest = RoomdCarrierTest;

// No envelope keys anywhere in the process: the login fails with that reason, not a connect error.
TEST_P(MirelRtcRoomApiKcpFailureRoomdTest, LoginWithoutEnvelopeKeysHasItsOwnError) {
  skcp_clear_envelope_keys_for_testing();
  auto alice = Join(1001, true, Settings(true), 1, "e2e-token", /*keys=*/false);
  ASSERT_TRUE(Pump([&] { return alice->count("error ") > 0; })) << Events(alice);
  EXPECT_EQ(alice->events.front().rfind("state ", 0), 0u);
  EXPECT_TRUE(alice->saw("error 502 the KCP envelope keys are not set")) << Events(alice);
  EXPECT_FALSE(alice->saw("login 1001"));
}

// A join too large for one KCP envelope (a long token): it fails at once with the carrier's reason.
TEST_P(MirelRtcRoomApiKcpFailureRoomdTest, JoinLargerThanTheCarrierTakesFailsAtOnce) {
  auto alice = Join(1001, true, Settings(true), 1, std::string(7000, 't'));
  ASSERT_TRUE(Pump([&] { return alice->count("error ") > 0; })) << Events(alice);
  bool clear = false;
  for (const auto& e : alice->events) clear = clear || e.find("more than the KCP carrier takes (6078)") != std::string::npos;
  EXPECT_TRUE(clear) << Events(alice);
  EXPECT_FALSE(alice->saw("login 1001"));
  // A refusal, not a lost connection: it would not fit at a reconnection either, so none is made.
  RunLoop::runUntil([] { return false; }, 2s);
  EXPECT_EQ(alice->count("error "), 1) << Events(alice);
  EXPECT_FALSE(alice->saw("state 4")) << Events(alice);
}

INSTANTIATE_TEST_SUITE_P(Carriers, MirelRtcRoomApiKcpFailureRoomdTest, ::testing::Values(Carrier::kKcp), CarrierName);

INSTANTIATE_TEST_SUITE_P(Carriers, MirelRtcRoomApiPrunedRoomdTest,
                         ::testing::Values(Carrier::kWebSocket, Carrier::kQuic, Carrier::kKcp),
                         CarrierName);

}  // namespace
