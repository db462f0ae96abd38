// The signal channel against the scripted signalling server over real WebSocket (TLS) sockets.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "platform/net/web_socket_client.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCUtilities.h"
#include "support/child_process.h"
#include "support/test_certs.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace signal_test {
namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using testing_support::ChildProcess;
using testing_support::TestPki;

const std::string kServer = std::string(MRTC_SOURCE_DIR) + "/tests/support/signal_server.py";
constexpr const char* kToken = "wss-token-c0ffee";
constexpr const char* kSetuped =
    R"({"janus":"setuped","transaction":"$transaction","data":{"ptype":"publisher","room":1234,)"
    R"("session_id":5678,"handle_id":91011,"publishers":[]}})";

// Every SDK log line while it lives.
class LogCapture {
 public:
  LogCapture() : level_(MCloudRTCGetMinDebugLogLevel()) {
    MCloudRTCSetLogSink([this](MCloudRTCLoggingSeverity, const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
    MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
  }
  ~LogCapture() {
    MCloudRTCSetMinDebugLogLevel(level_);
    MCloudRTCSetLogSink(nullptr);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  MCloudRTCLoggingSeverity level_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class RtcSignalChannelServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new TestPki(TestPki::Create());
    good_ = pki_->Issue("good", "DNS:localhost,IP:127.0.0.1");
    selfSigned_ = pki_->Issue("selfsigned", "DNS:localhost,IP:127.0.0.1", true);
    platform::net::WebSocketClient::SetDefaultCaFile(pki_->caCert);
  }
  static void TearDownTestSuite() {
    platform::net::WebSocketClient::SetDefaultCaFile("");
    pki_->Remove();
    delete pki_;
  }

  void TearDown() override {
    if (channel_) {
      channel_->setDelegate({});
      channel_->disConnect();
      channel_.reset();
    }
    RunLoop::runPending();
    server_.reset();
  }

  // Starts the server with the scenario, then a channel that connects and logs in to it.
  void Start(const std::string& scenario, const std::string& certBase = good_) {
    std::string path = pki_->dir + "/scenario-" + std::to_string(++scenarios_) + ".json";
    std::ofstream(path) << scenario;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", kServer, path, certBase + ".pem", certBase + ".key"});
    auto port = server_->WaitFor("PORT ");
    ASSERT_TRUE(port) << "signal server did not start";
    data_ = RtcRoomClientData::initSDKWithAppID("app-1", std::string(kToken));
    data_->updateUserId(1001, "alice", "room-a");
    data_->isEnableDebugLog = true;
    data_->setSignalUrl("wss://localhost:" + *port + "/janus?appid=app-1&roomname=room-a&uid=1001&token=" + kToken);
    channel_ = RtcSignalChannelMS::create();
    channel_->setupWithURL(*RtcServerUrl::Parse(data_->signalUrl()), recorder_, data_,
                           std::make_shared<RTCSettingContext>());
    channel_->setupSignaleChannel();
  }

  bool PumpUntil(const std::function<bool()>& until, std::chrono::seconds timeout = 15s) {
    return RunLoop::runUntil(
        [&] {
          Read();
          return until();
        },
        timeout);
  }
  void Read() {
    while (auto line = server_->ReadLine(3ms)) lines_.push_back(*line);
  }
  std::vector<Json::Value> Received() {
    Read();
    std::vector<Json::Value> out;
    for (const auto& line : lines_) {
      if (line.rfind("RECV ", 0) == 0) out.push_back(dictionaryWithJSONString(line.substr(5)));
    }
    return out;
  }
  size_t ReceivedKind(const std::string& janus) {
    size_t n = 0;
    for (const auto& m : Received()) n += m["janus"].asString() == janus;
    return n;
  }
  bool ServerSaw(const std::string& prefix) {
    Read();
    for (const auto& line : lines_) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  static TestPki* pki_;
  static std::string good_, selfSigned_;
  static int scenarios_;
  std::unique_ptr<ChildProcess> server_;
  std::vector<std::string> lines_;
  std::shared_ptr<RtcRoomClientData> data_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::shared_ptr<RtcSignalChannelMS> channel_;
};

TestPki* RtcSignalChannelServerTest::pki_ = nullptr;
std::string RtcSignalChannelServerTest::good_;
std::string RtcSignalChannelServerTest::selfSigned_;
int RtcSignalChannelServerTest::scenarios_ = 0;

TEST_F(RtcSignalChannelServerTest, LoginAndTeardownInOrderWithoutLoggingTheToken) {
  LogCapture capture;

  Start(std::string(R"({"steps":[{"expect":{"janus":"setup"},"send":[)") + kSetuped +
        R"(]},{"expect":{"janus":"message","body":{"request":"leave"}}},)"
        R"({"expect":{"janus":"detach"},"send":[{"janus":"success","transaction":"$transaction"}]},)"
        R"({"expect":{"janus":"destroy"}}]})");
  ASSERT_TRUE(PumpUntil([&] { return recorder_->has("joined:91011:1234:5678"); }));
  EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"state:201", "state:202", "joined:91011:1234:5678"}));
  EXPECT_TRUE(recorder_->onMain(""));

  ASSERT_EQ(ReceivedKind("setup"), 1u) << testing::PrintToString(lines_);
  Json::Value setup = Received()[0];
  std::vector<std::string> keys = setup.getMemberNames();
  EXPECT_EQ(keys, (std::vector<std::string>{"body", "enable_multistream", "janus", "transaction", "version"}));
  EXPECT_EQ(setup["transaction"].asString().size(), 12u);
  EXPECT_EQ(setup["version"].asString(), "mrtc_v2");
  EXPECT_EQ(setup["body"]["app_id"].asString(), "app-1");
  EXPECT_EQ(setup["body"]["session_config"]["uri"].asString(),
            "wss://localhost:" + std::to_string(*RtcServerUrl::Parse(data_->signalUrl())->port));

  channel_->leaveRoom();
  channel_->detachHandle(91011);
  ASSERT_TRUE(PumpUntil([&] { return recorder_->has("detached:91011"); }));
  channel_->destroySignalingChannel();
  ASSERT_TRUE(PumpUntil([&] { return ServerSaw("CLOSED"); }));
  std::vector<std::string> kinds;
  for (const auto& m : Received()) {
    kinds.push_back(m["janus"].asString() == "message" ? m["body"]["request"].asString() : m["janus"].asString());
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"setup", "leave", "detach", "destroy"}));
  for (const auto& m : Received()) {
    if (m["janus"] != "setup") EXPECT_EQ(m["session_id"].asInt64(), 5678);
  }

  auto logged = capture.lines();
  EXPECT_FALSE(logged.empty());
  for (const auto& line : logged) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
}

TEST_F(RtcSignalChannelServerTest, RefusalsAndFailuresBeforeLogin) {
  struct Case {
    std::string scenario;
    std::string certBase;
    std::vector<std::string> events;
  } cases[] = {
      {R"({"refuse_status":401})", good_, {"state:201", "error:401:RTC_SIGNALLING_LOGIN_PARAMS_ERROR", "state:204"}},
      {R"({"refuse_status":403})", good_, {"state:201", "error:401:RTC_SIGNALLING_LOGIN_PARAMS_ERROR", "state:204"}},
      {R"({"refuse_status":500})", good_, {"state:201", "state:203"}},
      {R"({"steps":[{"expect":{"janus":"setup"},"send":[{"janus":"error","transaction":"$transaction",)"
       R"("error":{"code":403,"reason":"forbidden"}}]}]})",
       good_,
       {"state:201", "state:202", "error:401:RTC_SIGNALLING_LOGIN_PARAMS_ERROR", "state:204"}},
      {R"({"steps":[{"expect":{"janus":"setup"},"send":[{"janus":"event","transaction":"$transaction",)"
       R"("plugindata":{"data":{"videoroom":"event","error_code":451}}}]}]})",
       good_,
       {"state:201", "state:202", "error:436:RTC_USERID_ALREADY_EXIST_ERROR"}},
      // A certificate that no trusted authority issued.
      {R"({"steps":[]})", selfSigned_, {"state:201", "state:203"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario + " " + c.certBase);
    TearDown();
    recorder_ = std::make_shared<Recorder>();
    lines_.clear();
    Start(c.scenario, c.certBase);
    std::string last = c.events.back();
    ASSERT_TRUE(PumpUntil([&] { return recorder_->has(last); }));
    RunLoop::runUntil([] { return false; }, 100ms);  // nothing else may follow
    EXPECT_EQ(recorder_->events(), c.events);
    EXPECT_LE(ReceivedKind("setup"), 1u);
  }
}

TEST_F(RtcSignalChannelServerTest, ServerMessagesAfterLogin) {
  Start(std::string(R"({"steps":[{"expect":{"janus":"setup"},"send":[)") + kSetuped + R"(,
      {"janus":"hangup","reason":"Detach"},{"janus":"hangup","reason":"DTLS alert"},
      {"janus":"error","error":{"code":504,"reason":"kicked"}},{"janus":"error","error":{"code":505}},
      {"janus":"error","error":{"code":777}},{"janus":"error","error":{"code":455}},
      {"janus":"hangup","reason":"ICE failed"},{"janus":"timeout"},
      {"janus":"error","error":{"code":401,"reason":"expired"}}]}]})");
  ASSERT_TRUE(PumpUntil([&] { return recorder_->has("state:203"); }));
  RunLoop::runUntil([] { return false; }, 100ms);
  auto events = recorder_->events();
  // Queued reports and the reader's direct ones interleave; compare as a set.
  ASSERT_GE(events.size(), 2u);
  std::sort(events.begin() + 2, events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"state:201", "state:202", "disbanded:1234",
                                              "error:400:KeepAlive timeOut",
                                              "error:455:RTC_SIGNALLING_SUBSCRIBER_PARAMS_INCORRECT_ERROR",
                                              "error:777:unknow error", "hangup", "joined:91011:1234:5678",
                                              "kickoff:1001", "state:203"}));
  EXPECT_TRUE(recorder_->onMain(""));
}

class RtcSignalChannelServerKeepAliveTest : public RtcSignalChannelServerTest {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::dispatch::SimulatedClock>();
    scoped_ = std::make_unique<platform::dispatch::ScopedClock>(clock_);
  }
  void TearDown() override {
    RtcSignalChannelServerTest::TearDown();
    scoped_.reset();
  }
  std::shared_ptr<platform::dispatch::SimulatedClock> clock_;
  std::unique_ptr<platform::dispatch::ScopedClock> scoped_;
};

TEST_F(RtcSignalChannelServerKeepAliveTest, UnansweredKeepAlivesTimeOutOnTheThirdTick) {
  Start(std::string(R"({"steps":[{"expect":{"janus":"setup"},"send":[)") + kSetuped + "]}]}");
  ASSERT_TRUE(PumpUntil([&] { return recorder_->has("joined:91011:1234:5678"); }));
  for (size_t tick = 1; tick <= 2; ++tick) {
    clock_->AdvanceBy(9s);
    RunLoop::runPending();
    EXPECT_EQ(channel_->pendingTransactionCount(), tick);  // the login and the keep-alives sent so far
    clock_->AdvanceBy(1s);
    ASSERT_TRUE(PumpUntil([&] { return ReceivedKind("keepalive") == tick; }));
  }
  clock_->AdvanceBy(10s);
  ASSERT_TRUE(PumpUntil([&] { return recorder_->has("error:400:keep alive timeout"); }));
  EXPECT_FALSE(channel_->hasKeepAliveTimer());
  Json::Value keepalive = Received().back();
  EXPECT_EQ(keepalive.getMemberNames(), (std::vector<std::string>{"janus", "session_id", "transaction"}));
  RunLoop::runUntil([] { return false; }, 100ms);
  EXPECT_EQ(ReceivedKind("keepalive"), 2u);
}

TEST_F(RtcSignalChannelServerKeepAliveTest, AnsweredKeepAlivesContinue) {
  Start(std::string(R"({"auto":{"keepalive":{"janus":"ack","transaction":"$transaction"}},)"
                    R"("steps":[{"expect":{"janus":"setup"},"send":[)") +
        kSetuped + "]}]}");
  ASSERT_TRUE(PumpUntil([&] { return recorder_->has("joined:91011:1234:5678"); }));
  for (size_t tick = 1; tick <= 5; ++tick) {
    clock_->AdvanceBy(10s);
    ASSERT_TRUE(PumpUntil([&] { return ReceivedKind("keepalive") == tick && channel_->pendingTransactionCount() == 1; }));
  }
  EXPECT_FALSE(recorder_->has("error:400:keep alive timeout"));
  EXPECT_TRUE(channel_->hasKeepAliveTimer());
}

}  // namespace
}  // namespace signal_test
