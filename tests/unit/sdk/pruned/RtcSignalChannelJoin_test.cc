// The pruned join request written by the signal channel, and its reply, over the fake QUIC socket.

#include <gtest/gtest.h>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/dispatch/simulated_clock.h"
#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"
#include "sdk/MirelRtcRoom/signal/RtcJoinSyntheParams.h"
#include "unit/sdk/pruned/join_recorder.h"
#include "unit/sdk/signal/signal_channel_fixture.h"

namespace pruned_test {
namespace {

using signal_test::SignalChannelFixture;

Json::Value J(const std::string& text) { return dictionaryWithJSONString(text); }

// SSRCs come both as text and as a number; the request must carry numbers either way.
const char* kPub =
    R"({"ice":{"ufrag":"pubU","pwd":"pubPwd-secret","fingerprint":"AA:BB:CC","type":"sha-256"},)"
    R"("audio":{"pt":111,"mid":"0","ssrc":"1111"},"video":{"pt":96,"mid":"1","ssrc":2222},)"
    R"("flexfec":{"pt":118,"clockRate":90000,"ssrc":"3333"}})";
// The subscriber's SSRCs of 0 do not appear in the request: the slot SSRCs passed to the join take
// their place.
const char* kSub =
    R"({"ice":{"ufrag":"subU","pwd":"subPwd-secret","fingerprint":"DD:EE","type":"sha-256"},)"
    R"("audio":{"pt":111,"mid":"0","ssrc":"0"},"video":{"pt":98,"mid":"1","ssrc":"0"}})";

class RtcSignalChannelJoinTest : public SignalChannelFixture {
 protected:
  void SetUp() override {
    SignalChannelFixture::SetUp();
    // Swapped in after the base set-up and before a test opens the channel, so the channel's
    // events end up where the tests read them.
    recorder_ = join_;
    settings_->setEnablePruneSignal(true);
    data_->keyExchangeMethod = 1;
    data_->mediaServerIp = "127.0.0.9";
  }
  // Opens the channel and sends one join; returns what went out with the transaction id blanked.
  Json::Value Join(const Json::Value& pub, const Json::Value& sub, std::vector<uint32_t> fec = {},
                   std::vector<uint32_t> audio = {3000000001u, 3000000003u},
                   std::vector<uint32_t> video = {3000000002u, 3000000004u}) {
    // A test may open the channel itself first, to change data_ between opening and joining.
    if (!quic_) Open();
    EXPECT_EQ(data_->roomState, 1);
    EXPECT_TRUE(quic_->sent.empty());
    // The call takes the video SSRCs before the audio ones, the reverse of this helper's
    // parameters. Both are lists of the same type, so a swap would compile.
    channel_->joinRtcRoomV4(pub, sub, 0, video, audio, fec, false);
    EXPECT_EQ(data_->roomState, 2);
    EXPECT_EQ(quic_->sent.size(), 1u);
    Json::Value sent = Sent(0);
    EXPECT_EQ(sent["transaction"].asString().size(), 12u);
    // The join is filed under its id so that the reply or a timeout can find it. In the returned
    // copy the id gives way to the T that Envelope writes.
    EXPECT_NE(channel_->transaction(sent["transaction"].asString()), nullptr);
    sent["transaction"] = "T";
    // The QUIC carrier adds the URL's items to every message.
    sent.removeMember("rtcUrlInfo");
    return sent;
  }
  std::shared_ptr<JoinRecorder> join_ = std::make_shared<JoinRecorder>();
};

Json::Value Envelope(const std::string& participants, const std::string& subscribeMode = "manual") {
  Json::Value v = J(R"({"transaction":"T","mrtc":"mrtc_join","version":"mrtc_v4","body":{"appId":"app-1",)"
                    R"("roomName":"room-a","userId":1001,"display":"alice","token":"tok-secret-5ea1",)"
                    R"("sessionConfig":{"mediaserverip":"127.0.0.9"},"roomConfig":{"videoCodec":"h264",)"
                    R"("audioCodec":"opus","subscribeMode":")" +
                    subscribeMode + R"("},"participants":)" + participants + "}}");
  // Filled in from the running code, so a new SDK version does not break the golden texts.
  v["body"]["sessionConfig"]["sdktag"] = RtcRoomConstraints::version();
  return v;
}

TEST_F(RtcSignalChannelJoinTest, GoldenRequestWithDtls) {
  // The SSRCs are dealt out by slot: the first slot gets the audio ending in 1, the video ending
  // in 2 and the FEC ending in 5, the second slot those ending in 3, 4 and 6. The publisher's FEC
  // values come from its own summary instead.
  Json::Value sent = Join(J(kPub), J(kSub), {3000000005u, 3000000006u});
  Json::Value expected = Envelope(
      R"([{"ptype":"publisher","encryptMode":"dtls","sdpInfo":{"clientIceUfrag":"pubU","clientIcePwd":"pubPwd-secret",)"
      R"("clientDtlsFingerprint":"AA:BB:CC","clientDtlsHashing":"sha-256","clientDtlsRole":"actpass",)"
      R"("audioLevelExtId":1,"transportWideCcExtId":4,"midExtId":10,"streams":[)"
      R"({"mid":"0","mindex":0,"type":"audio","codec":"opus","pt":111,"ssrc":1111},)"
      R"({"mid":"1","mindex":1,"type":"video","codec":"h264","pt":96,"ssrc":2222,)"
      R"("flexfecSsrc":3333,"flexfecPt":118,"flexfecRate":90000},)"
      R"({"mid":"2","mindex":2,"type":"data"}]}},)"
      R"({"ptype":"subscriber","encryptMode":"dtls","streamCreateMode":"pre_create","sdpInfo":{)"
      R"("clientIceUfrag":"subU","clientIcePwd":"subPwd-secret","clientDtlsFingerprint":"DD:EE",)"
      R"("clientDtlsHashing":"sha-256","clientDtlsRole":"actpass","audioLevelExtId":1,"streams":[)"
      R"({"mid":"0","mindex":0,"type":"audio","codec":"opus","pt":111,"ssrc":3000000001},)"
      R"({"mid":"1","mindex":1,"type":"video","codec":"h264","pt":98,"ssrc":3000000002,)"
      R"("flexfecSsrc":3000000005,"flexfecPt":35,"flexfecRate":90000},)"
      R"({"mid":"2","mindex":2,"type":"data"},)"
      R"({"mid":"3","mindex":3,"type":"audio","codec":"opus","pt":111,"ssrc":3000000003},)"
      R"({"mid":"4","mindex":4,"type":"video","codec":"h264","pt":98,"ssrc":3000000004,)"
      R"("flexfecSsrc":3000000006,"flexfecPt":35,"flexfecRate":90000}]}}])");
  // Whole objects are compared, so an additional member fails the test as surely as a missing one.
  EXPECT_EQ(sent, expected) << sent.toStyledString();
  // The session id comes with the reply, so the join cannot carry one.
  EXPECT_FALSE(sent.isMember("session_id"));
  EXPECT_FALSE(sent.isMember("janus"));
}

TEST_F(RtcSignalChannelJoinTest, GoldenRequestWithSdesLeavesMissingValuesOut) {
  data_->keyExchangeMethod = 2;
  Open();
  data_->signalChannelMode = 2;
  data_->kcpChannelConv = 77;
  data_->mixLayoutPositionIndex = "3";
  data_->anchorTransInfo = std::make_shared<LiveServerInfo>("rtmp://127.0.0.1/live/key", false, false, "");
  // An anchor summary without an SDES suite, an audio payload type or a video SSRC.
  Json::Value pub = J(R"({"ice":{"ufrag":"pubU","pwd":"pubPwd-secret","fingerprint":"inline-key-secret"},)"
                      R"("audio":{"mid":"0","ssrc":"1111"},"video":{"pt":96,"mid":"1"}})");
  Json::Value sent = Join(pub, Json::Value());
  // Values absent from the summary leave their member out altogether: no suite, no audio pt, no
  // video ssrc. The null subscriber summary leaves out its whole participant.
  Json::Value expected = Envelope(
      R"([{"ptype":"publisher","encryptMode":"sdes","kcpDatachannel":true,"kcpConv":77,"window_id_in_bypass":"3",)"
      R"("rtmp":{"url":"rtmp://127.0.0.1/live/key","mix":false,"mixTemplate":"side_by_side_primary_360p_4_3"},)"
      R"("sdpInfo":{"clientIceUfrag":"pubU","clientIcePwd":"pubPwd-secret","clientSdesTag":"0",)"
      R"("clientSdesKeyMethod":"inline","clientSdesKeyInfo":"inline-key-secret",)"
      R"("audioLevelExtId":1,"transportWideCcExtId":4,"midExtId":10,"streams":[)"
      R"({"mid":"0","mindex":0,"type":"audio","codec":"opus","ssrc":1111},)"
      R"({"mid":"1","mindex":1,"type":"video","codec":"h264","pt":96},)"
      R"({"mid":"2","mindex":2,"type":"data"}]}}])");
  EXPECT_EQ(sent, expected) << sent.toStyledString();
  // Nothing anywhere is null.
  std::function<void(const Json::Value&)> noNull = [&](const Json::Value& v) {
    // Walks objects and arrays alike; a plain value has no children, which ends the recursion.
    EXPECT_FALSE(v.isNull());
    for (const auto& child : v) noNull(child);
  };
  noNull(sent);
}

TEST_F(RtcSignalChannelJoinTest, StreamNumberingAndKeysFollowSettings) {
  struct Case {
    bool audio, video;
    // Key exchange: 1 is DTLS, 2 is SDES and 3 is none.
    int64_t method;
    // Two slots with one medium each, the data channel still after the first slot. Numbers run on
    // without gaps: with audio off the first video is 0, data 1 and the second video 2.
    std::vector<std::string> subTypes;
  } cases[] = {
      {false, true, 1, {"video", "data", "video"}},
      {true, false, 3, {"audio", "data", "audio"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subTypes[0]);
    TearDown();
    // Clearing the socket makes Join open the channel anew for this case.
    quic_.reset();
    SetUp();
    settings_->setHasAudio(c.audio);
    settings_->setHasVideo(c.video);
    data_->keyExchangeMethod = c.method;
    Json::Value sent = Join(Json::Value(), J(kSub));
    const Json::Value& parts = sent["body"]["participants"];
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]["ptype"], "subscriber");
    const Json::Value& streams = parts[0]["sdpInfo"]["streams"];
    ASSERT_EQ(streams.size(), c.subTypes.size());
    for (Json::ArrayIndex i = 0; i < streams.size(); ++i) {
      EXPECT_EQ(streams[i]["type"].asString(), c.subTypes[i]);
      EXPECT_EQ(streams[i]["mid"].asString(), std::to_string(i));
      EXPECT_EQ(streams[i]["mindex"].asInt(), static_cast<int>(i));
    }
    const Json::Value& info = parts[0]["sdpInfo"];
    // The DTLS fingerprint goes out only under method 1; with method 3 the summary still holds
    // one, but it stays out.
    EXPECT_EQ(info.isMember("clientDtlsFingerprint"), c.method == 1);
    EXPECT_FALSE(info.isMember("clientSdesKeyInfo"));
    EXPECT_EQ(parts[0]["encryptMode"].asString(), c.method == 3 ? "none" : "dtls");
  }
}

TEST_F(RtcSignalChannelJoinTest, ScreenShareSendsAudioAndVideoEntriesAndClosedChannelSendsNothing) {
  settings_->setHasAudio(false);
  settings_->setHasVideo(false);
  Open();
  // The last argument marks screen sharing: the audio and video entries are sent although the
  // settings have both off.
  channel_->joinRtcRoomV4(J(kPub), Json::Value(), 0, {}, {}, {}, true);
  ASSERT_EQ(quic_->sent.size(), 1u);
  const Json::Value streams = Sent(0)["body"]["participants"][0]["sdpInfo"]["streams"];
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0]["type"], "audio");
  EXPECT_EQ(streams[1]["type"], "video");
  EXPECT_EQ(streams[2]["type"], "data");

  channel_->disConnect();
  Drain();
  // Set back to 1, the state before a join, so that a join that did go out would show as 2.
  data_->roomState = 1;
  channel_->joinRtcRoomV4(J(kPub), Json::Value(), 0, {}, {}, {}, true);
  EXPECT_EQ(quic_->sent.size(), 1u);
  // Refused, not lost: the room state stays, so the join is asked again when the channel opens.
  EXPECT_EQ(data_->roomState, 1);
  EXPECT_EQ(channel_->pendingTransactionCount(), 0u);
}

// A participant of an unrelated type stands between the two, so the handles must be picked by type
// and not by position.
std::string Reply(const std::string& tid, const std::string& server, const std::string& pubInfo,
                  const std::string& subInfo) {
  return R"({"janus":"mrtc_joined","session_id":5678,"transaction":")" + tid +
         R"(","data":{"roomId":1234,"mediaserver":)" + server +
         R"(,"participants":[{"ptype":"publisher","handleId":11,"sdpInfo":)" + pubInfo +
         R"(},{"ptype":"other","handleId":99},{"ptype":"subscriber","handleId":22,"sdpInfo":)" + subInfo + "}]}}";
}

const char* kServerPub =
    R"({"serverIceUfrag":"sU","serverIcePwd":"sP-secret","serverDtlsRole":"passive","serverDtlsFingerprint":"11:22"})";
// No DTLS role is given here; the test below expects actpass in its place.
const char* kServerSub = R"({"serverIceUfrag":"sU2","serverIcePwd":"sP2","serverDtlsFingerprint":"33:44"})";

TEST_F(RtcSignalChannelJoinTest, ReplyValuesAndRefusals) {
  struct Case {
    const char* name;
    int64_t method;
    std::string server, pub, sub;
    // With a key missing only for the subscriber, the publisher has already been handed over, so
    // one arrives before the refusal. An empty ip or a missing port stops both, giving 0. With
    // method 3 no key is asked for, and even an empty subscriber entry passes.
    size_t mocks;  // publisher first
    bool refused;
  } cases[] = {
      {"port as text", 1, R"({"ip":"127.0.0.5","port":"8000"})", kServerPub, kServerSub, 2, false},
      {"empty ip", 1, R"({"ip":"","port":8000})", kServerPub, kServerSub, 0, true},
      {"port 0", 1, R"({"ip":"127.0.0.5"})", kServerPub, kServerSub, 0, true},
      {"no key for the subscriber", 1, R"({"ip":"127.0.0.5","port":8000})", kServerPub,
       R"({"serverIceUfrag":"u"})", 1, true},
      {"no key needed", 3, R"({"ip":"127.0.0.5","port":8000})", R"({"serverIceUfrag":"u"})", R"({})", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    quic_.reset();
    // Replaced before SetUp, which hands join_ on as the recorder; done later, events would go on
    // filling the old one.
    join_ = std::make_shared<JoinRecorder>();
    SetUp();
    data_->keyExchangeMethod = c.method;
    Open();
    channel_->joinRtcRoomV4(J(kPub), J(kSub), 0, {3000000002u}, {3000000001u}, {}, false);
    const std::string tid = Sent(0)["transaction"].asString();
    Play(Reply(tid, c.server, c.pub, c.sub));
    auto mocks = join_->mockList();
    ASSERT_EQ(mocks.size(), c.mocks);
    EXPECT_EQ(join_->has("state:204"), c.refused);
    EXPECT_EQ(join_->baseList(), (std::vector<std::vector<int64_t>>{{1234, 11, 22}}));
    // The state and the ids are taken over even when the values are refused; state:204 tells the
    // refusal.
    EXPECT_EQ(data_->roomState, 3);
    EXPECT_EQ(channel_->transaction(tid), nullptr);
    EXPECT_EQ(channel_->getSessionID(), 5678);
    EXPECT_EQ(channel_->getRoomID(), 1234);
    if (c.mocks == 2) {
      EXPECT_TRUE(join_->has("joined:11:1234:5678"));
      // 1 is the publisher's answer and 3 the subscriber's offer, the same type numbers as in the
      // media channel.
      EXPECT_EQ(mocks[0].type, 1);
      EXPECT_EQ(mocks[1].type, 3);
      EXPECT_EQ(mocks[1].handleId, 22);
      auto pub = RtcJoinSyntheParams::fromJson(mocks[0].params);
      auto sub = RtcJoinSyntheParams::fromJson(mocks[1].params);
      ASSERT_TRUE(pub && sub);
      EXPECT_EQ(pub->ip, "127.0.0.5");
      // The first case sent the port as text; it is read as a number all the same.
      EXPECT_EQ(pub->port, 8000);
      EXPECT_EQ(sub->dtlsRole, "actpass");
      if (c.method == 1) {
        EXPECT_EQ(pub->dtlsRole, "passive");
        EXPECT_EQ(pub->iceUfrag, "sU");
        EXPECT_EQ(pub->icePwd, "sP-secret");
        EXPECT_EQ(pub->fingerprint, "11:22");
        EXPECT_EQ(sub->fingerprint, "33:44");
      }
    }
    // The local user is in the room list once its publisher entry has values.
    EXPECT_NE(channel_->getUserWithID(signal_test::kUser), nullptr);
  }
}

TEST_F(RtcSignalChannelJoinTest, ReplyWithoutDataStoresSessionOnly) {
  Open();
  Play(R"({"janus":"mrtc_joined","session_id":42})");
  EXPECT_EQ(channel_->getSessionID(), 42);
  // The room and handle ids fall back to 0, and the state still moves to 3.
  EXPECT_EQ(join_->baseList(), (std::vector<std::vector<int64_t>>{{0, 0, 0}}));
  EXPECT_TRUE(join_->mockList().empty());
  EXPECT_EQ(data_->roomState, 3);
}

TEST_F(RtcSignalChannelJoinTest, SecretsNeverReachTheLog) {
  std::vector<std::string> lines;
  std::mutex m;
  // The level is global to the process, so the old one is kept for restoring.
  auto level = MCloudRTCGetMinDebugLogLevel();
  // The sink holds the locals by reference and has to be removed before they go. The lock is
  // needed as lines may be logged from several threads.
  MCloudRTCSetLogSink([&](MCloudRTCLoggingSeverity, const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(line);
  });
  // The most talkative level, so that a secret logged at a low severity is caught too.
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
  data_->isEnableDebugLog = true;
  data_->keyExchangeMethod = 2;
  Open();
  channel_->joinRtcRoomV4(J(R"({"ice":{"ufrag":"u","pwd":"pubPwd-secret","fingerprint":"inline-key-secret"}})"),
                          Json::Value(), 0, {}, {}, {}, false);
  Play(Reply(Sent(0)["transaction"].asString(), R"({"ip":"127.0.0.5","port":8000})",
             R"({"serverIcePwd":"sP-secret","serverSdesKeyInfo":"srv-key-secret"})", "{}"));
  MCloudRTCSetLogSink(nullptr);
  MCloudRTCSetMinDebugLogLevel(level);
  ASSERT_FALSE(lines.empty());
  bool sawJoin = false;
  for (const auto& line : lines) {
    sawJoin = sawJoin || line.find("mrtc_join") != std::string::npos;
    // Covers what the client sends, what the server returns and the login token.
    for (const char* secret : {"pubPwd-secret", "inline-key-secret", "sP-secret", "srv-key-secret", signal_test::kToken}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  // Shows that the join itself was logged; with a silent log the search for secrets would prove
  // nothing.
  EXPECT_TRUE(sawJoin);
}

// The join's failures on a simulated clock: never answered, refused by the carrier.
class RtcSignalChannelJoinFailureTest : public RtcSignalChannelJoinTest {
 protected:
  void SetUp() override {
    // The simulated clock is in place before the base set-up and is removed after its teardown, so
    // that timers started in between do not run on real time.
    clock_ = std::make_shared<platform::dispatch::SimulatedClock>();
    scoped_ = std::make_unique<platform::dispatch::ScopedClock>(clock_);
    RtcSignalChannelJoinTest::SetUp();
  }
  void TearDown() override {
    RtcSignalChannelJoinTest::TearDown();
    scoped_.reset();
  }
  void Advance(std::chrono::milliseconds by) {
    // A timer that falls due may queue further work; Drain lets it finish before the test looks.
    clock_->AdvanceBy(by);
    Drain();
  }
  std::shared_ptr<platform::dispatch::SimulatedClock> clock_;
  std::unique_ptr<platform::dispatch::ScopedClock> scoped_;
};

TEST_F(RtcSignalChannelJoinFailureTest, UnansweredJoinEndsTheLoginFailedWithAReport) {
  using namespace std::chrono_literals;
  Join(J(kPub), J(kSub));
  // The limit is 10 s: one millisecond short of it nothing has changed, and the next one triggers
  // the failure.
  Advance(9999ms);
  EXPECT_EQ(join_->events().back(), "state:202");
  Advance(1ms);
  // The error with its code 408 is reported before the failed state.
  EXPECT_EQ(join_->events(), (std::vector<std::string>{"state:201", "state:202", "error:408:login answer timeout",
                                                        "state:203"}));
}

TEST_F(RtcSignalChannelJoinFailureTest, AnsweredJoinDoesNotTimeOut) {
  using namespace std::chrono_literals;
  Join(J(kPub), J(kSub));
  Play(Reply(Sent(0)["transaction"].asString(), R"({"ip":"127.0.0.5","port":8000})",
             R"({"serverIceUfrag":"su","serverIcePwd":"sp","serverDtlsRole":"passive","serverDtlsFingerprint":"AB"})",
             R"({"serverIceUfrag":"su2","serverIcePwd":"sp2","serverDtlsFingerprint":"CD"})"));
  // Well past the 10 s limit; the reply has already removed the pending transaction, so there is
  // nothing left to expire.
  Advance(15s);
  EXPECT_EQ(join_->count("error:408:login answer timeout"), 0u) << ::testing::PrintToString(join_->events());
  EXPECT_EQ(join_->count("state:203"), 0u);
}

// The carrier gone underneath a channel that still counts as open: the join fails at once, with the
// carrier's reason, and nothing stays pending.
TEST_F(RtcSignalChannelJoinFailureTest, JoinTheCarrierRefusesFailsAtOnce) {
  Open();
  quic_->connected = false;
  channel_->joinRtcRoomV4(J(kPub), J(kSub), 0, {3000000002u}, {3000000001u}, {}, false);
  Drain();
  auto events = join_->events();
  ASSERT_EQ(events.size(), 4u) << ::testing::PrintToString(events);
  // rfind with position 0 tests for a prefix, as the carrier's own reason follows the colon.
  EXPECT_EQ(events[2].rfind("error:-5:mrtc_join not sent: ", 0), 0u) << events[2];
  EXPECT_EQ(events[3], "state:203");
  EXPECT_EQ(channel_->pendingTransactionCount(), 0u);
  // Back to 1, so the join can be asked for again, and the clock did not have to advance for the
  // failure.
  EXPECT_EQ(data_->roomState, 1);
}

}  // namespace
}  // namespace pruned_test
