// Sessions in a room of the real roomd (plain WebSocket on loopback), on the engine's real
// factory: two members see each other; local tracks, capturer parameters, sender bit rates and
// the screen transceivers.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "engine/sdk/MCloudRTCPeerConnection.h"
#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"
#include "engine/sdk/MCloudRTCRtpSender.h"
#include "engine/sdk/MCloudRTCRtpTransceiver.h"
#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "sdk/capture/RTCCaptureController.h"
#include "support/child_process.h"
#include "unit/sdk/session/FakeClientDelegate.h"

using namespace session_test;
using platform::dispatch::RunLoop;

namespace {

// An application's capturer: keeps what the session asks of it and sends the frames it is given.
class TestCapturer : public MirelVideoCapturer {
 public:
  // A delegate of another type casts to null, and push then drops its frames. The weak pointer
  // keeps the capturer from prolonging the delegate's life.
  void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& d) override {
    delegate_ = std::dynamic_pointer_cast<MirelVideoCapturerDelegate>(d);
  }
  // Starting and stopping do nothing here: frames come from push alone, at the moment the test
  // chooses.
  void startCapture() override {}
  void stopCapture() override {}
  int32_t fps() const override { return fps_; }
  void setFps(int32_t fps) override { fps_ = fps; }
  CaptureSize resolution() const override { return resolution_; }
  void setResolution(CaptureSize r) override { resolution_ = r; }
  CaptureSize outputCropSize() const override { return {}; }
  void setOutputCropSize(CaptureSize) override {}
  // The time is in nanoseconds, as the timescale of 1000000000 says: 100000000 is 0.1 s. The
  // pixels are not filled in, since the tests look at the frame size.
  void push(int width, int height, int64_t ns) {
    auto frame = RtcVideoFrame::frameWithPixelBuffer(
        platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, width, height),
        platform::media::MediaTime::Make(ns, 1000000000));
    if (auto d = delegate_.lock()) d->capturer(this, frame);
  }

 private:
  std::weak_ptr<MirelVideoCapturerDelegate> delegate_;
  int32_t fps_ = 0;
  CaptureSize resolution_;
};

// The size of the last frame a source handed to the engine.
class SizeSink : public webrtc::VideoSinkInterface {
 public:
  // Reads the size from the buffer, so it is the size after the source's own adaptation and not
  // the one that was pushed.
  void OnFrame(const webrtc::VideoFrame& frame) override {
    width = frame.buffer->width();
    height = frame.buffer->height();
  }
  // Atomic, so that the test may read them whichever thread delivers the frame. Zero means no
  // frame has come.
  std::atomic<int> width{0}, height{0};
};

// The delegate exists from the start because Join hands it to the client it creates. It stays
// readable after the client is released.
struct Member {
  std::shared_ptr<FakeClientDelegate> delegate = std::make_shared<FakeClientDelegate>();
  std::shared_ptr<RTCClient> client;
};

class RTCClientRoomdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RTCVideoViewLocalMedia::installIfNone();  // the session's capture hooks
    const std::string binary = MRTC_BINARY_DIR "/server/roomd";
    // The skip returns from SetUp with server_ still null, which is why TearDown tests it before
    // the kill.
    if (!std::filesystem::exists(binary)) GTEST_SKIP() << "roomd not built";
    // With port 0 the real port is not known beforehand, so it is read from the server's "PORT "
    // line below.
    server_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{binary, "--port", "0"});
    auto port = server_->WaitFor("PORT ");
    ASSERT_TRUE(port);
    port_ = std::stoi(*port);
    // Growing past the reserved size would move the members and leave the references from Join
    // dangling, so a test may join at most four.
    members_.reserve(4);  // members are referred to by reference
  }
  // The order matters: clients are released first, the loop then runs while clients, delegates and
  // server still exist, and the members and the server go last.
  void TearDown() override {
    for (auto& m : members_) {
      if (m.client) m.client->releaseClient();
    }
    // The predicate is never true, so this runs the loop for the full 50 ms and gives work left by
    // the release time to finish.
    RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(50));
    members_.clear();
    if (server_) server_->Kill();
  }

  // Creates a member and starts its connection, but does not wait for the login: the caller waits
  // for the delegate's "login " line. The returned reference points into members_ and is good
  // until TearDown clears it.
  Member& Join(int64_t userId, std::function<void(RTCSettingContext&)> configure = nullptr,
               std::map<std::string, std::shared_ptr<MirelMediaCapturer>> capturers = {}) {
    auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("roomd-token"));
    data->updateUserId(userId, "user" + std::to_string(userId), "room-a");
    data->setSignalUrl("ws://127.0.0.1:" + std::to_string(port_) + "/janus");
    auto settings = std::make_shared<RTCSettingContext>();
    settings->loadDefault();
    settings->setIsAutoPublish(false);
    // Runs after the defaults and after auto publish is turned off, so a test can override both,
    // and before the client is created from these settings.
    if (configure) configure(*settings);
    Member m;
    // Must be in place before the client runs, as the session gets its capturers through the
    // delegate.
    m.delegate->capturers = std::move(capturers);
    m.client = RTCClient::initWithParams(pub_, sub_, settings, data, m.delegate);
    // The empty sink takes the model's reports. It is set before connecting, so the reports of the
    // login go there too.
    m.client->roomModel()->setReportSink([](const Json::Value&, int) {});
    m.client->connectToRoom(false);
    m.client->createPeerConnectionFactory();
    // After the move m is empty; the member in use is the one in the vector, hence back() on the
    // next line.
    members_.push_back(std::move(m));
    return members_.back();
  }

  // Both queues are shared by the members of a test, so two sessions in one room also share their
  // dispatch queues.
  std::shared_ptr<RtcDispatcherQ> pub_ = std::make_shared<RtcDispatcherQ>("pub");
  std::shared_ptr<RtcDispatcherQ> sub_ = std::make_shared<RtcDispatcherQ>("sub");
  std::unique_ptr<testing_support::ChildProcess> server_;
  int port_ = 0;
  std::vector<Member> members_;
};

}  // namespace

TEST_F(RTCClientRoomdTest, TwoSessionsShareARoomAndSeeEachOtherLeave) {
  Member& alice = Join(1001);
  ASSERT_TRUE(RunLoop::runUntil([&] { return alice.delegate->count("login ") == 1; }, std::chrono::seconds(10)))
      << ::testing::PrintToString(alice.delegate->lines());
  Member& bob = Join(1002);
  // A plain pointer is enough: members_ holds the delegate until TearDown.
  auto* a = members_[0].delegate.get();
  // Waits for both sides, since Bob's login and Alice's notice of him arrive on separate
  // connections in no fixed order.
  ASSERT_TRUE(RunLoop::runUntil([&] { return bob.delegate->count("login ") == 1 && a->count("joined 1002") == 1; },
                                std::chrono::seconds(10)))
      << ::testing::PrintToString(a->lines());
  EXPECT_EQ(members_[0].client->roomModel()->roomId(), members_[1].client->roomModel()->roomId());

  // Bob's member stays in the vector, so TearDown calls releaseClient on him a second time.
  members_[1].client->releaseClient();
  ASSERT_TRUE(RunLoop::runUntil([&] { return a->count("left 1002") == 1; }, std::chrono::seconds(10)))
      << ::testing::PrintToString(a->lines());
  EXPECT_EQ(a->count("error "), 0u) << ::testing::PrintToString(a->lines());
}

namespace {

// Finds the sender by the id of its current track. Null covers a missing publisher, a missing peer
// connection and no match, so it can be polled from the first moment. A sender whose track was
// taken away is passed over, which is how the screen test sees that sharing has stopped.
std::shared_ptr<MCloudRTCRtpSender> SenderOf(RTCClient& client, const std::string& trackId) {
  auto publisher = client.publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  if (!pc) return nullptr;
  for (const auto& sender : pc->senders()) {
    if (sender && sender->track() && sender->track()->trackId() == trackId) return sender;
  }
  return nullptr;
}

// Same search as SenderOf, but gives the transceiver, so a test can compare the object before and
// after a track is replaced.
std::shared_ptr<MCloudRTCRtpTransceiver> TransceiverOf(RTCClient& client, const std::string& trackId) {
  auto publisher = client.publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  if (!pc) return nullptr;
  for (const auto& t : pc->transceivers()) {
    auto track = t->sender()->track();
    if (track && track->trackId() == trackId) return t;
  }
  return nullptr;
}

// Looks at the first encoding and gives its limit in bits per second. The result is empty while
// there is no such sender or it has no encodings, so used as a condition it asks whether a limit
// exists, not whether it is above zero.
std::optional<int> MaxBitrate(RTCClient& client, const std::string& trackId) {
  auto sender = SenderOf(client, trackId);
  if (!sender || sender->parameters().encodings.empty()) return std::nullopt;
  return sender->parameters().encodings[0].maxBitrateBps;
}

// Bit rates go in as kbps: 800 here is read back as 800000 by MaxBitrate.
RtcVideoEncodeParams Encode(int width, int height, int fps, int maxKbps, int minKbps) {
  RtcVideoEncodeParams p;
  p.videoWidth = width;
  p.videoHeight = height;
  p.videoFps = fps;
  p.videoBitrate = maxKbps;
  p.videoMinBitrate = minKbps;
  return p;
}

// A connection is also stable before its first offer, so the remote description is needed to tell
// that an answer came. On a later round that description is still there and the state may not have
// left stable yet, so the callers add a condition of their own, such as a sender with the new
// track.
bool Answered(RTCClient& client) {
  auto publisher = client.publisherJC();
  auto pc = publisher ? publisher->pc() : nullptr;
  return pc && pc->remoteDescription() && pc->signalingState() == MCloudRTCSignalingStateStable;
}

}  // namespace

TEST_F(RTCClientRoomdTest, IllegalEncodeParametersAdaptTheCameraSourceToVgaAt15) {
  auto camera = std::make_shared<TestCapturer>();
  Member& me = Join(
      1001,
      [](RTCSettingContext& s) {
        s.setHasAudio(false);
        s.setHasVideo(true);
        s.setVideoEncodeParams(RtcVideoEncodeParams{});  // 0x0 at 0 fps
        RtcVideoBaseParams capture;
        capture.videoWidth = 1280;
        capture.videoHeight = 720;
        capture.videoFps = 24;
        s.setVideoCaptureParams(capture);
      },
      {{"video", camera}});
  ASSERT_TRUE(RunLoop::runUntil([&] { return me.delegate->count("login ") == 1; }, std::chrono::seconds(10)));
  // Join turned auto publish off, so nothing is published before this call.
  me.client->publishStreaming();
  // The controller must be there before controllers["video"] is used below.
  ASSERT_TRUE(RunLoop::runUntil([&] { return me.delegate->controllers.count("video") > 0; }, std::chrono::seconds(10)));
  // The capturer gets the capture parameters, the source the fallback.
  EXPECT_EQ(camera->fps(), 24);
  EXPECT_EQ(camera->resolution(), (platform::media::CaptureSize{1280, 720}));
  auto track = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(me.client->trackForMediaTarget("video"));
  ASSERT_TRUE(track && track->source());
  SizeSink sink;
  // Attached to the source itself, so no encoder or connection is needed to see the adapted size.
  track->source()->AddSink(&sink);
  me.delegate->controllers["video"]->startCapture();
  // The times are 0, 0.1 and 0.2 s, which is 10 frames a second and below the limit of 15, so the
  // frame rate gives no reason to drop them.
  for (int i = 0; i < 3; ++i) camera->push(1280, 720, int64_t(i) * 100000000);
  // The sink is a local variable, so it has to be taken off the source before the test returns.
  track->source()->RemoveSink(&sink);
  me.delegate->controllers["video"]->stopCapture();
  // The frame went in as 1280x720, which is 16:9, and comes out as 4:3: the source changes the
  // shape and not just the scale.
  EXPECT_EQ(sink.width.load(), 640);
  EXPECT_EQ(sink.height.load(), 480);
}

TEST_F(RTCClientRoomdTest, ScreenShareGetsItsOwnBitRatesAndReusesItsTransceiverWhenSharedAgain) {
  auto camera = std::make_shared<TestCapturer>();
  auto screen = std::make_shared<TestCapturer>();
  Member& me = Join(
      1001,
      [](RTCSettingContext& s) {
        s.setHasAudio(true);
        s.setHasVideo(true);
        // The two targets get different limits, 800 and 900 kbps, so a value applied to the wrong
        // sender would show.
        s.setVideoEncodeParams(Encode(360, 640, 15, 800, 200));
        s.setScreenEncodeParams(Encode(640, 360, 10, 900, 150));
      },
      {{"video", camera}, {"video_screen", screen}});
  ASSERT_TRUE(RunLoop::runUntil([&] { return me.delegate->count("login ") == 1; }, std::chrono::seconds(10)));
  RTCClient& client = *me.client;
  client.publishStreaming();
  // ARDAMSv0 is the camera's track id and ARDAMSv1 the screen's. The camera's round is finished
  // before the screen is published, so the second wait belongs to the second offer.
  ASSERT_TRUE(RunLoop::runUntil([&] { return Answered(client) && MaxBitrate(client, "ARDAMSv0"); },
                                std::chrono::seconds(10)));
  client.publishStreamingForMediaTarget("video_screen");
  ASSERT_TRUE(RunLoop::runUntil([&] { return Answered(client) && MaxBitrate(client, "ARDAMSv1"); },
                                std::chrono::seconds(10)));
  // After the offer each video sender has the bit rates of its own target.
  EXPECT_EQ(MaxBitrate(client, "ARDAMSv0"), 800000);
  EXPECT_EQ(MaxBitrate(client, "ARDAMSv1"), 900000);
  // This test sets no capture parameters for the screen; its capturer is given the size and rate
  // of the encode parameters, 640x360 at 10.
  EXPECT_EQ(screen->fps(), 10);
  EXPECT_EQ(screen->resolution(), (platform::media::CaptureSize{640, 360}));
  auto screenTrack = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(client.trackForMediaTarget("video_screen"));
  ASSERT_TRUE(screenTrack && screenTrack->source());
  EXPECT_TRUE(screenTrack->source()->isScreencast());
  auto cameraTrack = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(client.trackForMediaTarget("video"));
  ASSERT_TRUE(cameraTrack && cameraTrack->source());
  EXPECT_FALSE(cameraTrack->source()->isScreencast());
  // One target's limits leave the other's alone.
  client.setMinBitrate(100, 500, 8, "video_screen");
  // The 500 passed above is kbps and replaces the 900 from the settings; the camera keeps its 800.
  EXPECT_EQ(MaxBitrate(client, "ARDAMSv1"), 500000);
  EXPECT_EQ(MaxBitrate(client, "ARDAMSv0"), 800000);

  auto pc = client.publisherJC()->pc();
  // Counted while the screen is shared, to be compared after it has been stopped and shared again.
  const size_t transceivers = pc->transceivers().size();
  // Holding the pointer keeps this object alive, so the equality below cannot come from a new
  // object at a reused address.
  auto sharedTransceiver = TransceiverOf(client, "ARDAMSv1");
  ASSERT_TRUE(sharedTransceiver);
  // Publishing video_screen also brought the screen's audio, so both targets are named to stop the
  // share completely.
  client.stopPublishStreamingForMediaTargets({"audio_screen", "video_screen"});
  // The transceiver remains, but its sender no longer carries the ARDAMSv1 track, so the lookup by
  // id finds nothing.
  ASSERT_TRUE(RunLoop::runUntil([&] { return Answered(client) && !SenderOf(client, "ARDAMSv1"); },
                                std::chrono::seconds(10)));
  EXPECT_FALSE(client.trackForMediaTarget("video_screen"));
  // Shared again: the same transceivers send the new tracks, no section is added.
  client.publishStreamingForMediaTarget("video_screen");
  ASSERT_TRUE(RunLoop::runUntil([&] { return Answered(client) && SenderOf(client, "ARDAMSv1"); },
                                std::chrono::seconds(10)));
  EXPECT_EQ(pc->transceivers().size(), transceivers);
  EXPECT_EQ(TransceiverOf(client, "ARDAMSv1"), sharedTransceiver);
  // Four tracks are being sent by now. The count of 2 also shows that the microphone and camera
  // transceivers have another direction.
  int sendOnly = 0;
  for (const auto& t : pc->transceivers()) {
    if (t->direction() == MCloudRTCRtpTransceiverDirectionSendOnly) ++sendOnly;
  }
  EXPECT_EQ(sendOnly, 2);  // the screen's audio and video
  EXPECT_EQ(me.delegate->count("error "), 0u) << ::testing::PrintToString(me.delegate->lines());
}
