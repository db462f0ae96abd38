// The pruned join against the scripted signalling server over real WebSocket (TLS) sockets: the
// media channel's summaries go out as "mrtc_join", and the "mrtc_joined" reply comes back as the
// values the session synthesises its remote descriptions from.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/dispatch/run_loop.h"
#include "platform/net/web_socket_client.h"
#include "sdk/MirelRtcRoom/signal/RtcJoinSyntheParams.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannel.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCUtilities.h"
#include "support/child_process.h"
#include "support/test_certs.h"
#include "unit/sdk/pruned/join_recorder.h"
#include "unit/sdk/pruned/media_channel_fakes.h"

namespace pruned_test {
namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using testing_support::ChildProcess;
using testing_support::TestPki;

const std::string kServer = std::string(MRTC_SOURCE_DIR) + "/tests/support/signal_server.py";

// Binary mode returns the SDP bytes as stored, line endings included. A file that can't be opened
// gives an empty string, not an error.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR "/sdp/") + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mediaserver argument is spliced in as raw JSON, so a test chooses both the values and their
// JSON types, such as port "8000" or 8000. The subscriber entry carries no serverDtlsRole, which
// lets a test see the value used when the key is absent.
std::string Joined(const std::string& mediaserver) {
  return R"({"janus":"mrtc_joined","session_id":5678,"transaction":"$transaction","data":{"roomId":1234,)"
         R"("mediaserver":)" +
         mediaserver +
         R"(,"participants":[{"ptype":"publisher","handleId":11,"sdpInfo":{"serverIceUfrag":"su",)"
         R"("serverIcePwd":"sp","serverDtlsRole":"passive","serverDtlsFingerprint":"AB:CD"}},)"
         R"({"ptype":"subscriber","handleId":22,"sdpInfo":{"serverIceUfrag":"su2","serverIcePwd":"sp2",)"
         R"("serverDtlsFingerprint":"EF:01"}}]}})";
}

class RtcPrunedJoinServerTest : public ::testing::Test {
 protected:
  // One certificate authority serves the whole suite. The certificate names localhost because the
  // URL built in StartAndJoin connects to that name, and the client's default CA must be set
  // before a channel opens its TLS socket.
  static void SetUpTestSuite() {
    pki_ = new TestPki(TestPki::Create());
    cert_ = pki_->Issue("good", "DNS:localhost,IP:127.0.0.1");
    platform::net::WebSocketClient::SetDefaultCaFile(pki_->caCert);
  }
  // The client's CA setting is changed first, so it no longer points into the PKI when that is
  // removed.
  static void TearDownTestSuite() {
    platform::net::WebSocketClient::SetDefaultCaFile("");
    pki_->Remove();
    delete pki_;
  }
  // Order matters here: the delegate is detached before the disconnect so that closing isn't
  // reported to the recorder, and the server process goes last, after its client has gone. The
  // channel is null when StartAndJoin stopped early because no port was announced.
  void TearDown() override {
    if (channel_) {
      channel_->setDelegate({});
      channel_->disConnect();
      channel_.reset();
    }
    // An empty block run synchronously on the serial queue returns only after the blocks queued
    // before it, so none of them is still running when the media channel is released.
    if (auto q = RtcMediaChannel::serialQueue()) q->Sync([] {});
    media_.reset();
    RunLoop::runPending();
    server_.reset();
  }

  // The server with the scenario, a pruned-mode channel open to it and a media channel with both
  // summaries; returns once the join has gone out.
  void StartAndJoin(const std::string& reply) {
    // Tests share the PKI directory, so the static counter gives each scenario its own name:
    // pruned-1.json, then pruned-2.json.
    std::string path = pki_->dir + "/pruned-" + std::to_string(++scenarios_) + ".json";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before the server is started. An empty reply makes "send":[], a step that
    // takes the join and sends nothing.
    std::ofstream(path) << R"({"steps":[{"expect":{"mrtc":"mrtc_join"},"send":[)" + reply + "]}]}";
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", kServer, path, cert_ + ".pem", cert_ + ".key"});
    // The port is known only once the server prints it, so the URL below can't be built earlier.
    auto port = server_->WaitFor("PORT ");
    ASSERT_TRUE(port) << "signal server did not start";
    data_ = RtcRoomClientData::initSDKWithAppID("app-1", std::string("tok"));
    data_->updateUserId(1001, "alice", "room-a");
    data_->keyExchangeMethod = 1;
    data_->subscribeCount = 2;
    data_->setSignalUrl("wss://localhost:" + *port + "/janus?appid=app-1&roomname=room-a&uid=1001&token=tok");
    settings_->setEnablePruneSignal(true);
    settings_->setRoleType(1);
    channel_ = RtcSignalChannelMS::create();
    channel_->setupWithURL(*RtcServerUrl::Parse(data_->signalUrl()), recorder_, data_, settings_);
    media_ = RtcMediaChannel::create();
    media_->setupChannel(delegate_, data_, settings_);
    media_->setSignalChannel(channel_);
    // Both summaries must be in place before requestJoinRtcRoom, which sends them. Type 3 is the
    // receive-only side, the same type later given to syntheSdp.
    media_->synopsSdp(0, Fixture("chromium_offer_av_data.sdp"));
    media_->synopsSdp(3, Fixture("chromium_offer_recvonly.sdp"));
    channel_->setupSignaleChannel();
    // The room state steps from 1, where the join may be requested, to 2 once it is requested and
    // 3 once it is answered. The loop has to be pumped for the first step, while the 2 is expected
    // as soon as the request returns.
    ASSERT_TRUE(RunLoop::runUntil([&] { return data_->roomState == 1; }, 15s));
    media_->requestJoinRtcRoom();
    EXPECT_EQ(data_->roomState, 2);
  }

  // Static because the suite-level set-up fills them before a fixture object exists. The other
  // members are built anew for each test, so a recorder starts empty.
  static TestPki* pki_;
  static std::string cert_;
  static int scenarios_;
  std::unique_ptr<ChildProcess> server_;
  std::shared_ptr<RtcRoomClientData> data_;
  std::shared_ptr<RTCSettingContext> settings_ = std::make_shared<RTCSettingContext>();
  std::shared_ptr<JoinRecorder> recorder_ = std::make_shared<JoinRecorder>();
  std::shared_ptr<MediaRecorder> delegate_ = std::make_shared<MediaRecorder>();
  std::shared_ptr<RtcSignalChannelMS> channel_;
  std::shared_ptr<RtcMediaChannel> media_;
};

TestPki* RtcPrunedJoinServerTest::pki_ = nullptr;
std::string RtcPrunedJoinServerTest::cert_;
int RtcPrunedJoinServerTest::scenarios_ = 0;

TEST_F(RtcPrunedJoinServerTest, ScriptedReplyGivesBaseDataAndSynthesisValues) {
  StartAndJoin(Joined(R"({"ip":"127.0.0.5","port":"8000"})"));
  // Both conditions are awaited, so the checks don't depend on whether the state or the base data
  // arrives first.
  ASSERT_TRUE(RunLoop::runUntil([&] { return data_->roomState == 3 && !recorder_->baseList().empty(); }, 15s));
  // One entry holding the room id, the publisher's handle and the subscriber's handle, in that
  // order.
  EXPECT_EQ(recorder_->baseList(), (std::vector<std::vector<int64_t>>{{1234, 11, 22}}));
  auto mocks = recorder_->mockList();
  ASSERT_EQ(mocks.size(), 2u);
  EXPECT_EQ(mocks[0].type, 1);
  EXPECT_EQ(mocks[0].handleId, 11);
  EXPECT_EQ(mocks[0].roomId, 1234);
  EXPECT_EQ(mocks[0].sessionId, 5678);
  EXPECT_EQ(mocks[1].type, 3);
  EXPECT_EQ(mocks[1].handleId, 22);
  auto pub = RtcJoinSyntheParams::fromJson(mocks[0].params);
  auto sub = RtcJoinSyntheParams::fromJson(mocks[1].params);
  ASSERT_TRUE(pub && sub);
  EXPECT_EQ(pub->ip, "127.0.0.5");
  // The script sent the port as the string "8000"; it must come out as a number.
  EXPECT_EQ(pub->port, 8000);
  EXPECT_EQ(pub->iceUfrag, "su");
  EXPECT_EQ(pub->icePwd, "sp");
  EXPECT_EQ(pub->dtlsRole, "passive");
  EXPECT_EQ(pub->fingerprint, "AB:CD");
  EXPECT_EQ(sub->iceUfrag, "su2");
  // The subscriber's reply had no role, so this is the default.
  EXPECT_EQ(sub->dtlsRole, "actpass");
  EXPECT_EQ(sub->fingerprint, "EF:01");
  EXPECT_FALSE(recorder_->has("state:204"));
  // The values synthesise the subscriber's remote offer with the slots' SSRCs.
  auto offer = media_->syntheSdp(3, *sub);
  ASSERT_TRUE(offer);
  // Index 1 is the second of the two slots asked for with subscribeCount, so the offer must cover
  // more than the first.
  EXPECT_NE(offer->find(std::to_string(media_->nsVideoSsrcs()[1])), std::string::npos);
}

TEST_F(RtcPrunedJoinServerTest, InvalidServerAddressIsRefused) {
  StartAndJoin(Joined(R"({"ip":"","port":8000})"));
  ASSERT_TRUE(RunLoop::runUntil([&] { return recorder_->has("state:204"); }, 15s));
  // The result is ignored on purpose, as the expectations below decide. The wait also gives a
  // wrongly produced synthesis value time to show up.
  RunLoop::runUntil([&] { return data_->roomState == 3 && !recorder_->baseList().empty(); }, 5s);
  // Only the synthesis values are withheld for a bad address; the room and handle ids are still
  // delivered.
  EXPECT_TRUE(recorder_->mockList().empty());
  EXPECT_EQ(recorder_->baseList(), (std::vector<std::vector<int64_t>>{{1234, 11, 22}}));
}

// A server that takes the join and never answers: after the login answer time-out the channel
// fails, with a report, instead of waiting for ever.
TEST_F(RtcPrunedJoinServerTest, UnansweredJoinFailsTheLoginWithAReport) {
  StartAndJoin("");
  // This limit has to stay above the channel's login answer time-out, or the test gives up before
  // the failure is reported.
  ASSERT_TRUE(RunLoop::runUntil([&] { return recorder_->has("state:203"); }, 20s));
  EXPECT_TRUE(recorder_->has("error:408:login answer timeout"));
  EXPECT_TRUE(recorder_->mockList().empty());
  // State 3 needs an answer, so the room stays at the requested state.
  EXPECT_EQ(data_->roomState, 2);
}

}  // namespace
}  // namespace pruned_test
