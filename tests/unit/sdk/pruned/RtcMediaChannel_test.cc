// The media channel over a recording data-channel sender, the real CindraMessage and CindraCore, and
// the signal channel on the fake QUIC socket.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "sdk/MirelRtcRoom/signal/RtcMediaChannel.h"
#include "unit/sdk/pruned/join_recorder.h"
#include "unit/sdk/pruned/media_channel_fakes.h"
#include "unit/sdk/signal/signal_channel_fixture.h"

namespace pruned_test {
namespace {

// Opened in binary mode so that the line ends of the SDP reach the parser unchanged. A file that
// cannot be read gives an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR "/sdp/") + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Event(const std::string& type, const std::string& data) {
  return R"({"type":")" + type + R"(","data":)" + data + "}";
}

class RtcMediaChannelTest : public signal_test::SignalChannelFixture {
 protected:
  void SetUp() override {
    SignalChannelFixture::SetUp();
    settings_->setEnablePruneSignal(true);
    settings_->setRoleType(1);
    // Two subscribe slots, each made of an audio and a video track; Joined adds the tracks for
    // exactly two.
    data_->subscribeCount = 2;
    data_->keyExchangeMethod = 1;
    media_ = RtcMediaChannel::create();
  }
  void TearDown() override {
    // Queued tasks run while the channel still exists, and the channel goes before the fixture
    // beneath it.
    Flush();
    media_.reset();
    SignalChannelFixture::TearDown();
  }

  // Lets the process-wide queue run everything queued so far (and what that queues).
  static void Flush() {
    if (auto q = RtcMediaChannel::serialQueue()) {
      // The queue is serial, so each Sync returns after everything queued before it. Tasks queued
      // by those tasks are covered by the second round, and what these queue by the third.
      for (int i = 0; i < 3; ++i) q->Sync([] {});
    }
  }

  // Set up, two slots of tracks, both summaries, the join and its reply.
  void Joined(int64_t mode = 0) {
    data_->subscribeMode = mode;
    Open();
    media_->setupChannel(delegate_, data_, settings_);
    media_->setSignalChannel(channel_);
    media_->setDataChannelSender(sender_);
    // The mids follow the stream order of the join: 0 and 1 for the first slot, 2 for the data
    // channel, 3 and 4 for the second slot.
    for (const char* mid : {"0", "3"}) media_->addAudioTrack(std::make_shared<int>(1), mid);
    for (const char* mid : {"1", "4"}) media_->addVideoTrack(std::make_shared<int>(2), mid);
    media_->synopsSdp(0, Fixture("chromium_offer_av_data.sdp"));
    media_->requestJoinRtcRoom();
    // With the publisher's summary alone the first request sends nothing; the join waits for the
    // subscriber's as well.
    ASSERT_TRUE(quic_->sent.empty());
    media_->synopsSdp(3, Fixture("chromium_offer_recvonly.sdp"));
    media_->requestJoinRtcRoom();
    ASSERT_EQ(quic_->sent.size(), 1u);
    Play(R"({"janus":"mrtc_joined","session_id":5678,"transaction":")" + Sent(0)["transaction"].asString() +
         R"(","data":{"roomId":1234,"mediaserver":{"ip":"127.0.0.5","port":8000},"participants":[)"
         R"({"ptype":"publisher","handleId":11,"sdpInfo":{"serverIceUfrag":"u","serverIcePwd":"p",)"
         R"("serverDtlsRole":"passive","serverDtlsFingerprint":"AB:CD"}},)"
         R"({"ptype":"subscriber","handleId":22,"sdpInfo":{"serverIceUfrag":"u2","serverIcePwd":"p2",)"
         R"("serverDtlsFingerprint":"EF:01"}}]}})");
    // Room and handle ids are those of the reply. Later messages name handle 22, the subscriber.
    media_->setRoomBaseData(1234, 11, 22);
  }

  std::string Ssrc(const std::string& mid) { return media_->midSsrcDict()[mid]; }

  // Answers the data-channel request sent at `index` with the given streams.
  void Answer(size_t index, const std::string& streams) {
    // Callers note the size of the sender's list before they trigger a request, and that size is
    // its index. The transaction and request name are copied from the request into the answer.
    auto texts = sender_->texts();
    ASSERT_LT(index, texts.size());
    Json::Value request = texts[index].json();
    media_->processMessage(Event("MRTC_CLIENT_SIGNAL", R"({"transaction":")" +
                                                           request["data"]["transaction"].asString() +
                                                           R"(","response":")" + request["data"]["request"].asString() +
                                                           R"(","handleId":22,"streams":)" + streams + "}"));
    Flush();
  }

  std::shared_ptr<MediaRecorder> delegate_ = std::make_shared<MediaRecorder>();
  std::shared_ptr<FakeDataChannelSender> sender_ = std::make_shared<FakeDataChannelSender>();
  std::shared_ptr<RtcMediaChannel> media_;
};

TEST_F(RtcMediaChannelTest, JoinCarriesTheDrawnSlotSsrcsOnce) {
  Joined();
  auto audio = media_->nsAudioSsrcs();
  auto video = media_->nsVideoSsrcs();
  ASSERT_EQ(audio.size(), 2u);
  ASSERT_EQ(video.size(), 2u);
  for (uint32_t s : audio) {
    // Drawn values run from 1,000,000,000 to 3,147,483,646: they fit 32 bits unsigned but can
    // exceed a signed int, hence asUInt below.
    EXPECT_GE(s, 1000000000u);
    EXPECT_LT(s, 1000000000u + 2147483647u);
  }
  Json::Value join = Sent(0);
  const Json::Value& parts = join["body"]["participants"];
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]["sdpInfo"]["streams"].size(), 3u);
  const Json::Value& sub = parts[1]["sdpInfo"]["streams"];
  ASSERT_EQ(sub.size(), 5u);
  // Entry 2 is the data channel, so the second slot's audio and video are entries 3 and 4, not 2
  // and 3.
  EXPECT_EQ(sub[0]["ssrc"].asUInt(), audio[0]);
  EXPECT_EQ(sub[1]["ssrc"].asUInt(), video[0]);
  EXPECT_EQ(sub[3]["ssrc"].asUInt(), audio[1]);
  EXPECT_EQ(sub[4]["ssrc"].asUInt(), video[1]);
  EXPECT_FALSE(parts[0]["sdpInfo"]["clientIceUfrag"].asString().empty());
  EXPECT_FALSE(parts[1]["sdpInfo"]["clientDtlsFingerprint"].asString().empty());
  // The data channel has no SSRC of its own and is listed with 0.
  std::map<std::string, std::string, RtcMediaChannel::MidLess> mids{
      {"0", std::to_string(audio[0])}, {"1", std::to_string(video[0])}, {"2", "0"},
      {"3", std::to_string(audio[1])}, {"4", std::to_string(video[1])}};
  EXPECT_EQ(media_->midSsrcDict(), mids);
  // The room state is 1 before the join, 2 once it is sent and 3 after the reply.
  EXPECT_EQ(data_->roomState, 3);

  // A second request after the join changes nothing.
  media_->requestJoinRtcRoom();
  EXPECT_EQ(quic_->sent.size(), 1u);
  EXPECT_EQ(media_->nsAudioSsrcs().size(), 2u);

  // Synthesis from the server's values.
  SyntheSdpParams params = SyntheSdpParams::initWithIp("127.0.0.5", 8000, "u", "p", "passive", "AB:CD");
  auto answer = media_->syntheSdp(1, params);
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("127.0.0.5"), std::string::npos);
  auto offer = media_->syntheSdp(3, params);
  ASSERT_TRUE(offer);
  EXPECT_NE(offer->find(std::to_string(video[1])), std::string::npos);
  // Type 1 gives the answer for the publisher and type 3 the offer for the subscriber, which must
  // carry the slot SSRCs; type 4 gives nothing.
  EXPECT_FALSE(media_->syntheSdp(4, params));
  auto local = media_->mockSubscriberAnswerSdp("127.0.0.1", 9);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->type, "answer");
  EXPECT_NE(local->sdp.find("a=setup:active"), std::string::npos);
}

// The publisher's and subscriber's offer callbacks and the channel's opening ask for the join on
// their own threads at once: one join goes out, with one set of slot SSRCs.
TEST_F(RtcMediaChannelTest, JoinAskedOnSeveralThreadsAtOnceIsSentOnce) {
  Open();
  media_->setupChannel(delegate_, data_, settings_);
  media_->setSignalChannel(channel_);
  media_->setDataChannelSender(sender_);
  media_->synopsSdp(0, Fixture("chromium_offer_av_data.sdp"));
  media_->synopsSdp(3, Fixture("chromium_offer_recvonly.sdp"));
  std::atomic<int> ready{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 8; ++i) {
    askers.emplace_back([&] {
      ++ready;
      // All eight threads spin until the last has started, so that the requests really overlap;
      // without this the first could finish before the others begin.
      while (ready.load() < 8) {
      }
      media_->requestJoinRtcRoom();
    });
  }
  for (auto& t : askers) t.join();
  EXPECT_EQ(quic_->sent.size(), 1u);
  EXPECT_EQ(media_->nsAudioSsrcs().size(), 2u);
  EXPECT_EQ(data_->roomState, 2);
}

TEST_F(RtcMediaChannelTest, SetupClampsSubscribeCountAndScreenShareJoinsOnItsOffer) {
  for (auto [given, kept] : std::vector<std::pair<int, int>>{{0, 1}, {-3, 1}, {40, 32}, {5, 5}}) {
    data_->subscribeCount = given;
    // A fresh channel for each value; the clamped count is written back into the shared data,
    // where the range is 1 to 32.
    RtcMediaChannel::create()->setupChannel(delegate_, data_, settings_);
    EXPECT_EQ(data_->subscribeCount, kept);
  }
  settings_->setHasAudio(false);
  settings_->setHasVideo(false);
  Open();
  media_->setupChannel(delegate_, data_, settings_);
  media_->setSignalChannel(channel_);
  // No audio and no video in the settings means screen sharing. The join then goes out after the
  // publisher's summary alone, with one participant and no slot SSRCs.
  EXPECT_TRUE(media_->isScreenSharing());
  media_->synopsSdp(0, Fixture("chromium_offer_av_data.sdp"));
  media_->requestJoinRtcRoom();
  ASSERT_EQ(quic_->sent.size(), 1u);
  EXPECT_EQ(Sent(0)["body"]["participants"].size(), 1u);
  EXPECT_TRUE(media_->nsAudioSsrcs().empty());
}

TEST_F(RtcMediaChannelTest, RoomEventsReachTheSession) {
  Joined();
  media_->processMessage(Event(
      "MRTC_SERVER_BROADCAST_EVENT",
      R"({"event":"publishers","publishers":[{"userId":12,"display":"Ann","attribute":"a1","streams":[)"
      R"({"type":"audio","mid":"0","connected":true},{"type":"video","mid":"1","connected":true},)"
      R"({"type":"data","mid":"2","connected":true}]}]})"));
  Flush();
  // The parts are user, type (0 audio, 1 video), name, slot SSRC and slot mid. The name comes only
  // with the video track here.
  EXPECT_TRUE(delegate_->has("track:12:0::" + Ssrc("0") + ":0:t"));
  EXPECT_TRUE(delegate_->has("track:12:1:Ann:" + Ssrc("1") + ":1:t"));
  EXPECT_TRUE(delegate_->has("pubstate:1:12:1"));
  EXPECT_EQ(media_->subscribedUsers(), std::vector<int64_t>{12});
  Drain();
  EXPECT_TRUE(recorder_->has("userjoined:12:Ann:nil"));
  // The two subscribe requests went on the subscriber's signal channel.
  auto texts = sender_->texts();
  size_t subscribes = 0;
  for (const auto& t : texts) {
    if (!t.publisher && t.label == "MRTC_CLIENT_SIGNAL") ++subscribes;
  }
  EXPECT_EQ(subscribes, 2u);
  EXPECT_TRUE(delegate_->has("send:1:4"));

  delegate_->clear();
  media_->processMessage(Event("MRTC_CLIENT_BROADCAST_EVENT", R"({"event":"joined","userId":1001,"nickname":"me"})"));
  media_->processMessage(Event("MRTC_CLIENT_BROADCAST_EVENT", R"({"event":"joined","userId":13,"nickname":"Bob"})"));
  media_->processMessage(
      R"({"type":"MRTC_CLIENT_P2P_MESSAGE","from":12,"to":1001,"data":{"event":"usermessage","message":"hi"}})");
  media_->processMessage(Event("MRTC_SERVER_P2P_EVENT", R"({"event":"mrtcup","handleId":22,"clientUdpIp":"127.0.0.1"})"));
  Flush();
  Drain();
  // User 1001 is the local user: the broadcast files it as not remote and raises no userjoined,
  // unlike the one about user 13.
  EXPECT_EQ(channel_->getUserWithID(1001)->remote, false);
  ASSERT_NE(channel_->getUserWithID(13), nullptr);
  EXPECT_TRUE(recorder_->has("userjoined:13:Bob:nil"));
  EXPECT_FALSE(recorder_->has("userjoined:1001:me:nil"));
  EXPECT_TRUE(delegate_->has("message:nil:hi"));
  EXPECT_TRUE(delegate_->has("up:22:127.0.0.1"));

  // Ann leaves: her slots are released and the next publisher gets them.
  media_->processMessage(Event("MRTC_SERVER_BROADCAST_EVENT", R"({"event":"leaved","publisher":12,"display":"Ann"})"));
  Flush();
  EXPECT_TRUE(delegate_->has("remove:12:Ann:11"));
  EXPECT_TRUE(media_->subscribedUsers().empty());
  EXPECT_TRUE(media_->subscribedVideoTrackDict().empty());
  media_->processMessage(Event("MRTC_SERVER_BROADCAST_EVENT",
                               R"({"event":"published","publisher":13,"display":"Bob","type":"video","mid":"1"})"));
  Flush();
  // Bob gets slot 1, the first free one; had Ann's slot been kept, he would be in slot 4.
  EXPECT_EQ(media_->subscribedVideoTrackDict(), (RtcMediaChannel::MidTable<int64_t>{{"1", 13}}));

  // A feed report for a slot that was never allocated changes nothing.
  delegate_->clear();
  media_->processMessage(Event("MRTC_SERVER_P2P_EVENT",
                               R"({"event":"feedInfo","handleId":22,"mid":"9","type":"video","feedId":9,"feedMid":"1"})"));
  Flush();
  EXPECT_TRUE(delegate_->events().empty());
}

TEST_F(RtcMediaChannelTest, ShutdownOvertakesQueuedTexts) {
  Joined();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // Blocks the queue, so that whatever is queued after it has to wait. The task uses the test's
  // locals by reference, so it must have ended before the test returns; Flush at the end sees to
  // that.
  RtcMediaChannel::serialQueue()->Async([&] {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return release; });
  });
  media_->processMessage(R"({"type":"MRTC_CLIENT_P2P_MESSAGE","from":12,"data":{"event":"usermessage","message":"a"}})");
  media_->processMessage(Event("MRTC_SERVER_P2P_EVENT", R"({"event":"shutdown","handleId":22,"code":3})"));
  // Shutdown is handled on the calling thread and shows at once, while the text is still queued.
  // An ASSERT here could return with the queue still blocked.
  EXPECT_EQ(delegate_->events(), std::vector<std::string>{"shutdown:22:3"});
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  Flush();
  EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"shutdown:22:3", "message:nil:a"}));
}

TEST_F(RtcMediaChannelTest, SlotsFillRefuseAndRelease) {
  Joined();
  media_->saveUserInfo(12, "video", "1", "Ann");
  // User 12's video takes slot 1, so user 14's takes slot 4 although its feed mid is also 1: the
  // feed's mid and the slot's mid are separate things.
  media_->manualSubscribeTrack(12, "1", 1);
  media_->manualSubscribeTrack(12, "1", 1);  // already bound: only logged
  media_->manualSubscribeTrack(12, "0", 0);
  media_->manualSubscribeTrack(14, "1", 1);
  EXPECT_EQ(media_->subscribedUsers(), (std::vector<int64_t>{12, 14}));
  EXPECT_EQ(media_->getUserIDBySSRC(Ssrc("1")), 12);
  EXPECT_EQ(media_->getUserIDBySSRC(Ssrc("4")), 14);
  // 0 stands for the data channel in the table and must not lead to a user.
  EXPECT_FALSE(media_->getUserIDBySSRC("0"));
  size_t asks = 0;
  for (const auto& e : delegate_->events()) asks += e == "ask:12";
  EXPECT_EQ(asks, 2u);

  // Every video slot is bound: a third user is refused and marked not subscribed.
  channel_->allocRoomUserInfo(15, "Eve", true, true);
  // Set to true first, so that the refusal is seen to clear it.
  channel_->getUserWithID(15)->video = true;
  media_->manualSubscribeTrack(15, "1", 1);
  EXPECT_FALSE(channel_->getUserWithID(15)->video);
  EXPECT_EQ(media_->subscribedUsers().size(), 2u);

  // Unsubscribing Ann's audio drops her from the list although her video slot stays.
  channel_->allocRoomUserInfo(12, "Ann", true, true);
  Flush();
  size_t before = sender_->texts().size();
  // Switches off only the audio of user 12. The request lands at the index held in before, which
  // Answer then uses.
  media_->setSubscribeState(false, true, false, {12});
  Flush();
  ASSERT_EQ(sender_->texts().size(), before + 1);
  Answer(before, R"([{"mid":"0","action":"unsubscribe","type":"audio","success":true}])");
  EXPECT_TRUE(delegate_->has("pubstate:0:12:0"));
  EXPECT_EQ(media_->subscribedUsers(), std::vector<int64_t>{14});
  EXPECT_EQ(media_->subscribedVideoTrackDict().at("1"), 12);
  EXPECT_TRUE(media_->subscribedAudioTrackDict().empty());

  // Receive off for a bound slot asks the server; for an unbound one nothing is sent.
  Flush();
  before = sender_->texts().size();
  media_->setRemoteVideoPlayState(false, 12);
  media_->setRemoteAudioPlayState(false, 12);
  Flush();
  // The video is still bound to slot 1 and gives the one text; the audio slot was released above.
  ASSERT_EQ(sender_->texts().size(), before + 1) << sender_->texts().back().text;

  media_->setRemoteAudioPlayVolume(0.5f);
  size_t volumes = 0;
  for (const auto& e : delegate_->events()) volumes += e == "volume:5";
  // 0.5 arrives as 5, once for each of the two audio tracks.
  EXPECT_EQ(volumes, 2u);

  media_->releaseChannel();
  EXPECT_TRUE(media_->subscribedUsers().empty());
  EXPECT_TRUE(media_->midSsrcDict().empty());
}

TEST_F(RtcMediaChannelTest, SubscribeStateFollowsTheMode) {
  struct Case {
    int64_t mode;
    size_t texts;  // subscribe requests for user 12 with audio and video asked for
  } cases[] = {{0, 2}, {1, 0}, {2, 1}};
  // Mode 0 sends one request per media type, mode 1 none, since the server does the binding, and
  // mode 2 a single one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each case needs a channel that has not joined, so the fixture is taken down and built again
    // by hand. The old channel goes before the recorders are replaced, so its last tasks do not
    // reach the new ones.
    TearDown();
    quic_.reset();
    delegate_ = std::make_shared<MediaRecorder>();
    sender_ = std::make_shared<FakeDataChannelSender>();
    SetUp();
    Joined(c.mode);
    // Stores the feed mids; a subscribe request has nothing to name without them.
    media_->saveUserInfo(12, "audio", "0", "Ann");
    media_->saveUserInfo(12, "video", "1", "Ann");
    Flush();
    size_t before = sender_->texts().size();
    media_->setSubscribeState(true, true, true, {12});
    Flush();
    EXPECT_EQ(sender_->texts().size() - before, c.texts);
  }
}

TEST_F(RtcMediaChannelTest, AutoModeLeavesBindingToTheServer) {
  Joined(1);
  EXPECT_EQ(Sent(0)["body"]["roomConfig"]["subscribeMode"], "auto");
  Flush();
  size_t before = sender_->texts().size();
  media_->processMessage(Event(
      "MRTC_SERVER_BROADCAST_EVENT",
      R"({"event":"publishers","publishers":[{"userId":12,"display":"Ann","streams":[)"
      R"({"type":"audio","mid":"0","connected":true},{"type":"video","mid":"1","connected":true}]}]})"));
  Flush();
  Drain();
  EXPECT_TRUE(recorder_->has("userjoined:12:Ann:nil"));
  EXPECT_EQ(sender_->texts().size(), before);
  EXPECT_TRUE(media_->subscribedVideoTrackDict().empty());
  // No feed mid was stored: asking for the user's video finds nothing to send.
  media_->setSubscribeState(true, true, true, {12});
  Flush();
  EXPECT_EQ(sender_->texts().size(), before);

  // The server binds a slot by itself.
  media_->processMessage(Event("MRTC_SERVER_P2P_EVENT",
                               R"({"event":"feedInfo","handleId":22,"mid":"4","type":"video","feedId":12,"feedMid":"1"})"));
  Flush();
  // The server chose slot 4 though slot 1 was free; the binding is taken as given.
  EXPECT_TRUE(delegate_->has("track:12:1::" + Ssrc("4") + ":4:t"));
  EXPECT_EQ(media_->getUserIDBySSRC(Ssrc("4")), 12);
  // A slot bound by the server does not put its user in the subscribed list.
  EXPECT_TRUE(media_->subscribedUsers().empty());
  media_->processMessage(Event("MRTC_SERVER_BROADCAST_EVENT", R"({"event":"leaved","publisher":12,"display":"Ann"})"));
  Flush();
  EXPECT_TRUE(delegate_->has("remove:12:Ann:11"));
  // Here the binding outlives the user's leaving, whereas in manual mode the slot is freed.
  EXPECT_EQ(media_->subscribedVideoTrackDict().at("4"), 12);
}

// Server-given room ids are 64-bit: the broadcasts carry them whole.
TEST_F(RtcMediaChannelTest, BroadcastsCarryTheWholeRoomId) {
  Joined();
  // Needs more than 32 bits: cut to 32 it would be 0x34567890, and the comparison would fail.
  const int64_t room = 0x1234567890LL;
  media_->setRoomBaseData(room, 11, 22);
  media_->broadcastEvent(0);
  Flush();
  bool seen = false;
  for (const auto& text : sender_->texts()) {
    Json::Value m = text.json();
    if (m["type"].asString() != "MRTC_CLIENT_BROADCAST_EVENT") continue;
    EXPECT_EQ(m["data"]["roomId"].asInt64(), room);
    // Without this flag the test would pass when no broadcast was sent at all.
    seen = true;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace pruned_test

