#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"

#include <gtest/gtest.h>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"
#include "unit/sdk/signal/signal_channel_fixture.h"

namespace signal_test {
namespace {

using RtcSignalChannelMSTest = SignalChannelFixture;

TEST_F(RtcSignalChannelMSTest, LoginSendsOneSetupAndReportsTheIdsOnMain) {
  Setup();
  EXPECT_EQ(recorder_->events(), std::vector<std::string>{"state:201"});
  quic_->playOpen();
  Drain();
  ASSERT_EQ(quic_->sent.size(), 1u);
  Json::Value setup = Sent(0);
  EXPECT_EQ(setup["janus"].asString(), "setup");
  EXPECT_FALSE(setup.isMember("session_id"));
  EXPECT_EQ(setup["version"].asString(), "mrtc_v2");
  EXPECT_TRUE(setup["enable_multistream"].asBool());
  // The first message on a QUIC or KCP carrier carries the URL's query items.
  EXPECT_EQ(setup["rtcUrlInfo"]["appid"].asString(), "app-1");
  const Json::Value& body = setup["body"];
  EXPECT_EQ(body["plugin"].asString(), "janus.plugin.videoroom");
  EXPECT_EQ(body["app_id"].asString(), "app-1");
  EXPECT_EQ(body["room_name"].asString(), "room-a");
  EXPECT_EQ(body["id"].asInt64(), kUser);
  EXPECT_EQ(body["display"].asString(), "alice");
  EXPECT_EQ(body["ptype"].asString(), "publisher");
  EXPECT_EQ(body["encryptmode"].asString(), "dtls");
  EXPECT_EQ(body["room_config"]["publishers"].asInt(), 6);
  EXPECT_FALSE(body["room_config"].isMember("audiolevel_config"));
  EXPECT_FALSE(body.isMember("window_id_in_bypass"));
  EXPECT_TRUE(body["session_config"]["partialsdp"].asBool());
  EXPECT_TRUE(body["session_config"]["client_config_map"]["media_antiweak"].asBool());
  EXPECT_EQ(body["session_config"]["client_config_map"]["version"].asString(), RtcRoomConstraints::version());
  EXPECT_EQ(body["session_config"]["uri"].asString(), "quic://127.0.0.1:8201");
  EXPECT_EQ(channel_->pendingTransactionCount(), 1u);

  Play(R"({"janus":"setuped","data":{"ptype":"publisher","room":1234,"session_id":5678,"handle_id":91011}})");
  EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201", "state:202", "joined:91011:1234:5678"}));
  EXPECT_TRUE(recorder_->onMain(""));
  EXPECT_EQ(channel_->getRoomID(), kRoom);
  EXPECT_EQ(channel_->getSessionID(), kSession);
  EXPECT_EQ(channel_->getHandleIDByUserID(kUser), kPublisher);
  auto own = channel_->getUserWithID(kUser);
  ASSERT_TRUE(own);
  EXPECT_FALSE(own->remote);
  EXPECT_TRUE(own->remotePushing);
}

TEST_F(RtcSignalChannelMSTest, LoginOptionalKeys) {
  data_->audioLevelEnable = true;
  data_->audioLevelTopCount = 3;
  data_->mixLayoutPositionIndex = "2";
  data_->keyExchangeMethod = 2;
  Open();
  Json::Value setup = Sent(0);
  const Json::Value& body = setup["body"];
  EXPECT_EQ(body["room_config"]["audiolevel_config"]["top_count"].asInt(), 3);
  EXPECT_TRUE(body["room_config"]["audiolevel_config"]["enable"].asBool());
  EXPECT_EQ(body["window_id_in_bypass"].asString(), "2");
  EXPECT_EQ(body["encryptmode"].asString(), "sdes");
}

// Reports of the reader after login: each case plays messages, then a "timeout" marker.
TEST_F(RtcSignalChannelMSTest, ReaderReportsAfterLogin) {
  struct Case {
    const char* message;
    std::vector<std::string> reports;
  } cases[] = {
      {R"({"janus":"hangup","reason":"Detach"})", {}},
      {R"({"janus":"hangup","reason":"DTLS alert"})", {}},
      {R"({"janus":"hangup","reason":"ICE failed"})", {"hangup"}},
      {R"({"janus":"hangup"})", {"hangup"}},
      {R"({"janus":"error","error":{"code":505}})", {"disbanded:1234"}},
      {R"({"janus":"error","error":{"code":504}})", {"kickoff:1001"}},
      {R"({"janus":"error","error":{"code":452}})", {"error:452:RTC_SIGNALLING_PUBLISHER_USER_NOT_EXISTS_ERROR"}},
      {R"({"janus":"error","error":{"code":999}})", {"error:999:unknow error"}},
      {R"({"janus":"error","error":{"code":401,"reason":"expired"}})", {"state:203"}},
      {R"({"janus":"error","error":{"code":403}})", {"state:203"}},
      {R"({"janus":"media","type":"audio","receiving":true})", {"media:2:1"}},
      {R"({"janus":"media","type":"video","receiving":false})", {"media:1:0"}},
      {R"({"janus":"media","type":"video"})", {}},
      {R"({"janus":"webrtcup","sender":91011,"clientUdpIp":"10.0.0.1","clientTcpIp":"10.0.0.2"})",
       {"mrtcup:91011:10.0.0.1"}},
      {R"({"janus":"webrtcup","sender":91011,"clientTcpIp":"10.0.0.2"})", {"mrtcup:91011:10.0.0.2"}},
      {R"({"janus":"webrtcup","sender":5})", {"mrtcup:5:"}},
      {R"({"janus":"event","transaction":"nobody","plugindata":{"data":{"configured":"ok"}},)"
       R"("jsep":{"type":"answer","sdp":"v=0"}})",
       {"pubjsep:91011:answer"}},
      // A refused publication is reported, not left waiting.
      {R"({"janus":"event","plugindata":{"data":{"configured":"no"}},"jsep":{"type":"answer"}})",
       {"error:451:RTC_SIGNALLING_PUBLISHER_PARAMS_INCORRECT_ERROR"}},
      {R"({"janus":"setuped"})", {}},
      {R"({"janus":"sessionevent","data":{"videoroom":"publisherevent"}})", {}},
      {R"({"janus":"unheard-of"})", {}},
      {R"([1,2])", {}},
      {R"(not json)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TearDown();
    SetUp();
    Login();
    size_t before = recorder_->events().size();
    Play(c.message);
    Play(R"({"janus":"timeout"})");
    auto events = recorder_->events();
    std::vector<std::string> after(events.begin() + before, events.end());
    std::vector<std::string> expected = c.reports;
    expected.push_back("error:400:KeepAlive timeOut");
    EXPECT_EQ(after, expected);
  }
}

TEST_F(RtcSignalChannelMSTest, ReaderDropsDeeplyNestedText) {
  Login();
  Play(R"({"janus":"error","error":{"code":452},"x":)" + std::string(5000, '[') + "}");
  Play(std::string(5000, '{'));
  EXPECT_EQ(recorder_->events().size(), 3u);
}

TEST_F(RtcSignalChannelMSTest, RefusalBeforeLoginByServerError) {
  for (int code : {401, 403}) {
    SCOPED_TRACE(code);
    TearDown();
    SetUp();
    Open();
    Play(R"({"janus":"error","transaction":"$tid","error":{"code":)" + std::to_string(code) +
         R"(,"reason":"bad token"}})");
    EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201", "state:202",
                                                             "error:401:RTC_SIGNALLING_LOGIN_PARAMS_ERROR",
                                                             "state:204"}));
    EXPECT_EQ(channel_->pendingTransactionCount(), 0u);
  }
}

TEST_F(RtcSignalChannelMSTest, LoginEventErrorsAreMapped) {
  struct Case {
    const char* data;
    const char* report;
  } cases[] = {
      {R"({"videoroom":"event","error_code":502})", "error:450:RTC_SIGNALLING_EXCEED_PUBLISHERS_LIMIT_ERROR"},
      {R"({"videoroom":"event","error_code":503})", "error:449:unknow error"},
      {R"({"videoroom":"event","error_code":451})", "error:436:RTC_USERID_ALREADY_EXIST_ERROR"},
      {R"({"videoroom":"event","error_code":450})", "error:451:RTC_SIGNALLING_PUBLISHER_PARAMS_INCORRECT_ERROR"},
      {R"({"videoroom":"event","error_code":426})", "error:448:RTC_SIGNALLING_INTERNAL_ERROR"},
      {R"({"videoroom":"event"})", "error:448:RTC_SIGNALLING_INTERNAL_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    TearDown();
    SetUp();
    Open();
    Play(std::string(R"({"janus":"event","transaction":"$tid","plugindata":{"data":)") + c.data + "}}");
    EXPECT_EQ(recorder_->count(c.report), 1u);
    EXPECT_EQ(channel_->pendingTransactionCount(), 0u);
  }
}

TEST_F(RtcSignalChannelMSTest, SetupedWithoutHandleReportsInsteadOfHanging) {
  Open();
  Play(R"({"janus":"setuped","data":{"ptype":"publisher","room":1234,"session_id":5678}})");
  EXPECT_EQ(recorder_->events(),
            (std::vector<std::string>{"state:201", "state:202", "error:448:RTC_SIGNALLING_INTERNAL_ERROR"}));
  EXPECT_EQ(channel_->getRoomID(), kRoom);
  EXPECT_EQ(channel_->getSessionID(), kSession);
  EXPECT_TRUE(channel_->rtcRoomUserList().empty());
}

TEST_F(RtcSignalChannelMSTest, MissingAppIdEndsTheLoginWithARefusal) {
  data_->appId.clear();
  Open();
  EXPECT_TRUE(quic_->sent.empty());
  EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201", "state:202",
                                                           "error:401:RTC_SIGNALLING_LOGIN_PARAMS_ERROR",
                                                           "state:204"}));
}

TEST_F(RtcSignalChannelMSTest, CarrierFailuresAlwaysEndConnecting) {
  // No QUIC implementation at all: a refusal with its reason (trying again cannot help).
  RtcSignalCarrierFactory::setQuicMaker(nullptr);
  Setup();
  EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201", "error:-1:no QUIC socket", "state:204"}));

  // A URL without a port: the socket refuses to connect and would stay silent.
  TearDown();
  SetUp();
  Setup("quic://127.0.0.1/janus");
  EXPECT_FALSE(quic_->connected);
  EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201",
                                                           "error:-2:the signalling URL has no usable host or port",
                                                           "state:204"}));

  // A connect time-out.
  TearDown();
  SetUp();
  Setup();
  quic_->delegate.lock()->onConnectTimeout(quic_.get());
  Drain();
  EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201", "state:203"}));

  // An idle time-out of an open connection.
  TearDown();
  SetUp();
  Login();
  quic_->delegate.lock()->onIdleTimeout(quic_.get());
  Drain();
  EXPECT_EQ(recorder_->events().back(), "state:203");
  EXPECT_FALSE(channel_->hasKeepAliveTimer());
}

TEST_F(RtcSignalChannelMSTest, FailureRulesBeforeAndAfterLogin) {
  platform::Error http403{"WebSocketErrorDomain", -1, Json::Value()};
  http403.userInfo["HTTPResponseStatusCode"] = 403;
  platform::Error kcpTimeout{"timeout", 401, Json::Value()};
  platform::Error other{"WebSocketErrorDomain", 1, Json::Value()};
  struct Case {
    platform::Error error;
    std::vector<std::string> reports;
  } cases[] = {
      {http403, {"error:401:RTC_SIGNALLING_LOGIN_PARAMS_ERROR", "state:204"}},
      {platform::Error{"any", 400, Json::Value()}, {"error:401:RTC_SIGNALLING_LOGIN_PARAMS_ERROR", "state:204"}},
      // A KCP connect time-out is a connection failure, not a refused login.
      {kcpTimeout, {"state:203"}},
      {other, {"state:203"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.description());
    TearDown();
    SetUp();
    Setup();
    channel_->onFailed(c.error);
    Drain();
    auto events = recorder_->events();
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()), c.reports);
  }
  // After login every failure is 203 only.
  TearDown();
  SetUp();
  Login();
  size_t before = recorder_->events().size();
  channel_->onFailed(http403);
  Drain();
  auto events = recorder_->events();
  EXPECT_EQ(std::vector<std::string>(events.begin() + before, events.end()), std::vector<std::string>{"state:203"});
}

TEST_F(RtcSignalChannelMSTest, CloseEventStopsKeepAliveAndReports200) {
  Login();
  EXPECT_TRUE(channel_->hasKeepAliveTimer());
  quic_->delegate.lock()->onClose(quic_.get());
  Drain();
  EXPECT_EQ(recorder_->events().back(), "state:200");
  EXPECT_EQ(data_->roomState.load(), 6);
  EXPECT_FALSE(channel_->hasKeepAliveTimer());
}

TEST_F(RtcSignalChannelMSTest, TeardownSendsLeaveDetachDestroyInOrder) {
  channel_->leaveRoom();  // before anything: nothing to send
  channel_->detachHandle(kPublisher);
  Login();
  channel_->trickleCandidate(kPublisher, Json::Value("candidate"));
  channel_->trickleCandidateComplete(kPublisher);
  channel_->detachHandle(std::nullopt);
  EXPECT_EQ(quic_->sent.size(), 1u);

  channel_->leaveRoom();
  channel_->detachHandle(kPublisher);
  Json::Value detach = Sent(2);
  Play(R"({"janus":"success","transaction":")" + detach["transaction"].asString() + R"("})");
  EXPECT_TRUE(recorder_->has("detached:91011"));
  channel_->destroySignalingChannel();
  EXPECT_EQ(data_->roomState.load(), 5);
  ASSERT_EQ(quic_->sent.size(), 4u);
  EXPECT_EQ(Sent(1)["janus"].asString(), "message");
  EXPECT_EQ(Sent(1)["body"]["request"].asString(), "leave");
  EXPECT_EQ(Sent(1)["handle_id"].asInt64(), kPublisher);
  EXPECT_EQ(Sent(1)["session_id"].asInt64(), kSession);
  EXPECT_EQ(detach["janus"].asString(), "detach");
  EXPECT_EQ(detach["handle_id"].asInt64(), kPublisher);
  EXPECT_EQ(Sent(3)["janus"].asString(), "destroy");
  EXPECT_FALSE(Sent(3).isMember("body"));
  // disConnect drops the pending requests; the state waits for the carrier's close.
  EXPECT_EQ(channel_->pendingTransactionCount(), 0u);
  EXPECT_FALSE(channel_->hasKeepAliveTimer());
  Drain();
  EXPECT_EQ(quic_->closes, 1);
  EXPECT_EQ(channel_->transport(), nullptr);
  EXPECT_EQ(channel_->signalChannelStates(), 202);
}

TEST_F(RtcSignalChannelMSTest, AnswerMatchingKeepsTwiceUseEntriesPastAck) {
  Login();
  auto start = RtcJanusTransaction::initWithMessage("start");
  int runs = 0;
  start->setSuccess([&](const Json::Value&) { ++runs; });
  channel_->addTwiceUse(start->tid());
  ASSERT_TRUE(channel_->sendMessage(start, Json::Value(), Json::Value()));
  Play(R"({"janus":"ack","transaction":")" + start->tid() + R"("})");
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(channel_->transaction(start->tid()));
  Play(R"({"janus":"event","transaction":")" + start->tid() + R"(","plugindata":{"data":{"videoroom":"event"}}})");
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(channel_->transaction(start->tid()));

  // An answer for an unknown transaction runs nothing and changes nothing else.
  size_t pending = channel_->pendingTransactionCount();
  Play(R"({"janus":"ack","transaction":"unknown"})");
  EXPECT_EQ(channel_->pendingTransactionCount(), pending);
}

// The carrier gone underneath a channel that still counts as open: a request fails at once with the
// carrier's reason (its error callback runs, the delegate hears of it) and nothing stays pending.
TEST_F(RtcSignalChannelMSTest, RequestAfterTheCarrierClosedFailsAtOnce) {
  Login();
  const size_t pending = channel_->pendingTransactionCount();
  quic_->connected = false;
  auto configure = RtcJanusTransaction::initWithMessage("configure");
  Json::Value code, reason;
  configure->setError([&](const Json::Value& c, const Json::Value& r) -> int64_t {
    code = c;
    reason = r;
    return 0;
  });
  const size_t before = recorder_->events().size();
  EXPECT_FALSE(channel_->sendRequest(configure, Json::Value(), Json::Value()));
  Drain();
  EXPECT_EQ(code.asInt64(), RtcSignalChannelTransport::kErrorNotSent);
  EXPECT_TRUE(reason.isString() && !reason.asString().empty());
  auto events = recorder_->events();
  ASSERT_EQ(events.size(), before + 1) << ::testing::PrintToString(events);
  EXPECT_EQ(events.back().rfind("error:" + std::to_string(RtcSignalChannelTransport::kErrorNotSent) +
                                    ":configure not sent: ", 0), 0u) << events.back();
  EXPECT_EQ(channel_->pendingTransactionCount(), pending);
}

TEST_F(RtcSignalChannelMSTest, PrunedModeSkipsTheGeneralPathAndStandardKinds) {
  settings_->setEnablePruneSignal(true);
  Open();
  EXPECT_TRUE(quic_->sent.empty());  // no "setup" in pruned mode
  auto configure = RtcJanusTransaction::initWithMessage("configure");
  EXPECT_TRUE(channel_->sendRequest(configure, Json::Value(), Json::Value()));
  EXPECT_EQ(channel_->pendingTransactionCount(), 0u);
  // The direct path still needs a session id.
  EXPECT_FALSE(channel_->sendMessage(RtcJanusTransaction::initWithJanus("detach"), Json::Value(), Json::Value()));
  size_t before = recorder_->events().size();
  Play(R"({"janus":"media","type":"audio","receiving":true})");
  Play(R"({"janus":"event","plugindata":{"data":{"configured":"ok"}},"jsep":{"type":"answer"}})");
  Play(R"({"janus":"timeout"})");
  auto events = recorder_->events();
  EXPECT_EQ(std::vector<std::string>(events.begin() + before, events.end()),
            std::vector<std::string>{"error:400:KeepAlive timeOut"});
}

TEST_F(RtcSignalChannelMSTest, TokenNeverReachesALogLine) {
  std::vector<std::string> lines;
  std::mutex mutex;
  MCloudRTCSetLogSink([&](MCloudRTCLoggingSeverity, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
  });
  auto level = MCloudRTCGetMinDebugLogLevel();
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
  data_->isEnableDebugLog = true;
  Login();
  Play(std::string(R"({"janus":"event","token":")") + kToken + R"(","plugindata":{"data":{"token":")" + kToken +
       R"("}}})");
  channel_->onFailed(platform::Error{"x", 1, Json::Value(std::string("wss://h/janus?token=") + kToken)});
  Drain();
  MCloudRTCSetMinDebugLogLevel(level);
  MCloudRTCSetLogSink(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  bool sawSetup = false;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    if (line.find("\"setup\"") != std::string::npos) sawSetup = true;
  }
  EXPECT_TRUE(sawSetup);
}

}  // namespace
}  // namespace signal_test
