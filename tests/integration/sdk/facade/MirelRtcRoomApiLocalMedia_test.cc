// The facade's own local media, as an application gets it: the synthetic camera reaches the
// preview and a recording (checked by ffprobe), a remote user's video reaches an external renderer
// as BGRA, and the application's audio devices are driven by the engine when enabled.
#include <gtest/gtest.h>
#include <json/json.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

#include "engine/api/video/video_frame.h"
#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_session.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "sdk/recorder/MRTCMediaRecorder.h"
#include "tests/unit/sdk/recorder/RecorderTestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;

// Takes the room API as an application would and follows media from one end to the other, without
// a signalling server. The fixture resets the shared audio sessions and builds a fresh facade for
// each test. Local tests start the preview and a recording; remote tests hand a track straight to
// the core and push frames into it with OnFrame; the audio test drives the engine's device module
// by hand. Callbacks may come from other threads, so the receivers guard their lists with a mutex
// or count in atomics, and the tests wait by pumping the run loop.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class MirelRtcRoomApiLocalMediaTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both sessions are process-wide, so whatever an earlier test left in them is cleared before
    // the facade is made.
    platform::media::AudioSession::sharedInstance().resetForTesting();
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
    // Must come before initSDKWithAppID: a maker left by another test would otherwise still be in
    // place.
    MirelRtcRoomApiLocalMedia::setMaker(nullptr);  // the facade installs the SDK's own
    api_ = MirelRtcRoomApi::initSDKWithAppID("app-1", std::string("secret-token"), nullptr);
  }
  void TearDown() override {
    api_.reset();
    // Lets work queued while the facade was released run before the shared session is reset.
    RunLoop::runUntil([] { return false; }, 50ms);
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
  }

  // The view is returned so that the test can hold it for as long as the preview runs.
  std::shared_ptr<RTCLocalVideoView> StartPreview() {
    auto local = RTCLocalVideoView::initWithDelegate();
    api_->setLocalDisplay(local);
    api_->startPreview();
    return local;
  }

  std::shared_ptr<MirelRtcRoomApi> api_;
};

TEST_F(MirelRtcRoomApiLocalMediaTest, FacadeInstallsTheSdkLocalMedia) {
  // The pointer form of the cast gives null for another type, so a different local media object
  // fails the check without throwing.
  EXPECT_NE(dynamic_cast<RTCVideoViewLocalMedia*>(&api_->core()->localMedia()), nullptr);
}

TEST_F(MirelRtcRoomApiLocalMediaTest, PreviewShowsTheCameraAndARecordingHoldsH264AndAac) {
  auto local = StartPreview();
  std::shared_ptr<PixelBuffer> shot;
  ASSERT_TRUE(RunLoop::runUntil(
      [&] {
        // A new snapshot is asked for each time the condition is tested, because there is no
        // picture until the camera has delivered a frame. Answers with a code other than 0 are
        // ignored, and the next round tries again.
        api_->takeVideoSnapshot(0, "", [&](std::shared_ptr<PixelBuffer> image, int code) {
          if (code == 0) shot = image;
        });
        return shot != nullptr;
      },
      10s));
  EXPECT_GT(shot->width(), 0);

  auto recorder = api_->getRtcMediaRecorder();
  ASSERT_NE(recorder, nullptr);
  // Asking again must give the same recorder, not a second one.
  EXPECT_EQ(api_->getRtcMediaRecorder(), recorder);
  auto states = std::make_shared<recorder_test::RecordingDelegate>();
  recorder->setMediaRecorderDelegate(states);
  // The process id keeps test programs running at the same time out of each other's directory.
  const std::string dir = testing::TempDir() + "facade_local_media_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/call.mp4";
  ASSERT_EQ(recorder->startRecordWithParam(recorder_test::MakeParam(2, path)), 0);
  auto& session = MCloudRTCAudioSession::sharedInstance();
  // The value is 1000 while recording and is checked again after the stop, when it must read 1004.
  EXPECT_EQ(session.audioFrameType(), 1000);  // the media device exports the captured audio

  // The audio device's captured blocks, as it hands them to the shared session.
  std::vector<int16_t> block(480);
  uint64_t ms = 1000;
  const auto end = std::chrono::steady_clock::now() + 1500ms;
  int n = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (size_t i = 0; i < block.size(); ++i) {
      // The phase runs on across blocks through n * 480 + i. One block holds 440 * 480 / 48000 =
      // 4.4 periods, so starting from 0 each time would put a jump at every block edge.
      block[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(n * 480 + i) / 48000));
    }
    ++n;
    // The size is given in bytes: 480 samples * 2 = 960.
    session.getRecordedData(block.data(), uint32_t(block.size() * 2), 48000, 1, 2, ms);
    ms += 10;
    // Paces the blocks at about real time, 10 ms of sound per 10 ms, and lets queued work run
    // meanwhile. The 1.5 s loop thus sends at most about 150 blocks.
    RunLoop::runUntil([] { return false; }, 10ms);
  }
  api_->muteCamera(false);  // the recorder's camera source is muted: no error, the file still closes
  ASSERT_EQ(recorder->stopRecord(), 0);
  ASSERT_TRUE(RunLoop::runUntil(
      [&] {
        // Works on a copy of the state list, so the delegate can go on adding to its own while
        // this loop runs.
        for (auto& s : states->statesCopy()) {
          if (s.first == MRTCMediaRecorder::kStopped) return true;
        }
        return false;
      },
      10s));
  // Read after the stopped state has arrived: the export of captured audio has ended with the
  // recording.
  EXPECT_EQ(session.audioFrameType(), 1004);

  Json::Value probe;
  // The file is probed only after kStopped, since an MP4 cannot be read properly until its index
  // has been written at the close.
  std::istringstream in(RunCommand("ffprobe -v error -show_streams -of json '" + path + "'"));
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &probe, nullptr));
  std::vector<std::string> codecs;
  for (const auto& s : probe["streams"]) codecs.push_back(s["codec_name"].asString());
  // Looked up by name because the order of the streams in the file does not matter here.
  EXPECT_NE(std::find(codecs.begin(), codecs.end(), "h264"), codecs.end()) << probe.toStyledString();
  EXPECT_NE(std::find(codecs.begin(), codecs.end(), "aac"), codecs.end()) << probe.toStyledString();
  api_->stopPreview();
  std::filesystem::remove_all(dir);
}

class BgraReceiver : public MirelRtcApiRenderDelegate {
 public:
  std::shared_ptr<PixelBuffer> onCreateInputBufferWithWidth(int width, int height, int stride, uint32_t format,
                                                            int64_t userID) override {
    EXPECT_EQ(format, kPixelFormatBGRA);
    EXPECT_EQ(stride, 0);
    // The application supplies the buffer, in the size asked for. The SDK fills it and hands it
    // back through onPixelBufferCopyed, where it is kept with the user's id.
    return PixelBuffer::Create(PixelFormat::kBGRA, width, height);
  }
  void onPixelBufferCopyed(const std::shared_ptr<PixelBuffer>& buffer, int64_t userID) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back({buffer, userID});
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
  std::mutex mutex;
  std::vector<std::pair<std::shared_ptr<PixelBuffer>, int64_t>> frames;
};

TEST_F(MirelRtcRoomApiLocalMediaTest, ExternalRendererGetsTheRemoteUsersFramesAsBgra) {
  auto receiver = std::make_shared<BgraReceiver>();
  api_->setRenderDelegate(receiver);
  // The remote user's track as the session hands it over once subscribed.
  auto track = std::make_shared<MCloudRTCVideoTrack>("remote7", nullptr);
  // Calls the core directly, so neither a login nor a subscription is needed. 7 is the user id the
  // renderer must report.
  api_->core()->didReceiveRemoteVideoTrack(track, "video", 7, "1");
  webrtc::VideoFrame frame;
  frame.buffer = PixelBuffer::Create(PixelFormat::kNV12, 64, 48);
  // With the usual video-range BT.601 formulas, blue is 1.164 * (41 - 16) + 2.017 * (240 - 128) =
  // 255 and red is 1.164 * 25 + 1.596 * (110 - 128), about 0. The limits of 200 and 60 below leave
  // room for rounding.
  frame.buffer->Fill(41, 240, 110);  // blue
  frame.timestamp_us = 1000;
  track->OnFrame(frame);
  ASSERT_TRUE(RunLoop::runUntil([&] { return receiver->count() == 1; }, 5s));
  {
    std::lock_guard<std::mutex> lock(receiver->mutex);
    // A reference into the list, so the lock is held for as long as it is used.
    auto& [bgra, user] = receiver->frames[0];
    EXPECT_EQ(user, 7);
    ASSERT_EQ(bgra->format(), PixelFormat::kBGRA);
    EXPECT_EQ(bgra->width(), 64);
    // The pixel at row 24, column 32, the middle of the 64 by 48 picture, at 4 bytes per pixel.
    // Sampling the middle keeps clear of edge effects.
    const uint8_t* px = bgra->planeData(0) + 24 * bgra->planeStride(0) + 32 * 4;
    EXPECT_GT(px[0], 200);  // B
    EXPECT_LT(px[2], 60);   // R
  }

  // The user's video goes away: the renderer is detached.
  api_->core()->didRemoveRemoteVideoAudioTrack(7);
  frame.timestamp_us = 2000;
  // The track still exists and takes the frame, but the count must stay at 1. The 50 ms give a
  // late delivery time to show up.
  track->OnFrame(frame);
  RunLoop::runUntil([] { return false; }, 50ms);
  EXPECT_EQ(receiver->count(), 1u);
}

// The renderer adapters' reports as the application sees them; from engine threads.
class RenderEventsDelegate : public MirelRtcRoomDelegate, public MirelRtcApiRenderDelegate {
 public:
  std::shared_ptr<PixelBuffer> onCreateInputBufferWithWidth(int width, int height, int, uint32_t,
                                                            int64_t) override {
    return PixelBuffer::Create(PixelFormat::kBGRA, width, height);
  }
  void onPixelBufferCopyed(const std::shared_ptr<PixelBuffer>&, int64_t) override {}
  void onFirstVideoFrame(int64_t uid, int32_t width, int32_t height) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back("first " + std::to_string(uid) + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  void onVideoRenderStuckStart(int64_t uid) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back("stuck " + std::to_string(uid));
  }
  void onVideoRenderStuckEnd(int64_t uid, int64_t duration) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back("unstuck " + std::to_string(uid));
    // Written under the same lock as the event, so a test that has seen "unstuck" through
    // snapshot() finds the duration already set.
    lastStuckMs = duration;
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  std::mutex mutex;
  std::vector<std::string> events;
  int64_t lastStuckMs = 0;
};

// Remote view and external renderer alike: the engine's first frame (not a drawn one) and a stall
// of the frames reach the application; the view goes blank when the user's video goes.
TEST_F(MirelRtcRoomApiLocalMediaTest, RemoteRenderersReportFirstFrameAndStallsThroughTheFacade) {
  for (bool external : {false, true}) {
    SCOPED_TRACE(external ? "external renderer" : "remote view");
    auto delegate = std::make_shared<RenderEventsDelegate>();
    // Replaces the facade from SetUp, which had no delegate to report to.
    api_ = MirelRtcRoomApi::initSDKWithAppID("app-1", std::string("secret-token"), delegate);
    api_->enableStatsToServer(true, "online");
    if (external) api_->setRenderDelegate(delegate);
    // Made in both passes but tied to user 7 only in the first; in the second the frames go to the
    // render delegate.
    auto view = RTCRemoteVideoView::initWithDelegate(std::weak_ptr<RTCRemoteVideoViewDelegate>());
    view->videoView()->setFrame({0, 0, 32, 32});
    if (!external) api_->setRemoteDisplay(view, 7);
    auto track = std::make_shared<MCloudRTCVideoTrack>("remote7", nullptr);
    api_->core()->didReceiveRemoteVideoTrack(track, "video", 7, "1");
    webrtc::VideoFrame frame;
    frame.buffer = PixelBuffer::Create(PixelFormat::kNV12, 64, 48);
    frame.buffer->Fill(41, 240, 110);
    auto send = [&](int64_t us) {
      // These stamps lie about 1 ms apart or less, yet a stall of 250 ms or more is expected, so
      // it is the arrival of frames that is timed and not their timestamps.
      frame.timestamp_us = us;
      track->OnFrame(frame);
    };
    send(1000);
    send(2000);
    // A 300 ms gap, then frames again every 30 ms: one stall, reported when it ends.
    RunLoop::runUntil([] { return false; }, 300ms);
    // Ten frames over about 300 ms bring back a steady flow, so the stall can end.
    for (int i = 0; i < 10; ++i) {
      send(3000 + i);
      RunLoop::runUntil([] { return false; }, 30ms);
    }
    ASSERT_TRUE(RunLoop::runUntil([&] { return delegate->snapshot().size() >= 3; }, 2s))
        << testing::PrintToString(delegate->snapshot());
    // The exact list: 12 frames give one "first" and one stall. 64x48 is the size of the frame,
    // not of the 32 by 32 view.
    EXPECT_EQ(delegate->snapshot(), (std::vector<std::string>{"first 7 64x48", "stuck 7", "unstuck 7"}));
    // Below the 300 ms gap on purpose, to allow for timer slack.
    EXPECT_GE(delegate->lastStuckMs, 250);
    if (!external) {
      // The tick is given by hand here, after the first frame was already reported, which shows
      // that the report does not wait for drawing.
      view->renderView()->displayTick();
      ASSERT_NE(view->renderView()->currentFrame(), nullptr);
    }
    api_->core()->didRemoveRemoteVideoAudioTrack(7);
    // Checked with no run loop turn in between, so the view must be cleared before
    // didRemoveRemoteVideoAudioTrack returns.
    EXPECT_EQ(view->renderView()->currentFrame(), nullptr);
    EXPECT_EQ(view->renderView()->currentPixelBuffer(), nullptr);
    // Ends this pass before the next one makes its own facade; TearDown resetting an empty pointer
    // does nothing.
    api_.reset();
  }
}

// The application's devices: each start and stop is counted; capture delivers a constant.
class AppAudio : public MirelRtcRoomApiAudioExternalDeviceDelegate {
 public:
  struct Record : MirelRtcRoomApiAudioExternalRecordDevice {
    explicit Record(AppAudio* app) : app(app) {}
    std::optional<bool> initializeExternalRecordFormat(const platform::media::AudioStreamBasicDescription*) override {
      return true;
    }
    std::optional<bool> uninitializeExternalRecord() override { return true; }
    // Counts the call and answers true in one expression, as the counter is at least 1 after the
    // increment. The other start and stop methods do the same.
    std::optional<bool> startExternalRecord() override { return ++app->recordStarts > 0; }
    std::optional<bool> stopExternalRecord() override { return ++app->recordStops > 0; }
    AppAudio* app;
  };
  struct Player : MirelRtcRoomApiAudioExternalPlayerDevice {
    explicit Player(AppAudio* app) : app(app) {}
    std::optional<bool> initializeExternalPlayerFormat(const platform::media::AudioStreamBasicDescription*) override {
      return true;
    }
    std::optional<bool> uninitializeExternalPlayer() override { return true; }
    std::optional<bool> startExternalPlayer() override { return ++app->playerStarts > 0; }
    std::optional<bool> stopExternalPlayer() override { return ++app->playerStops > 0; }
    AppAudio* app;
  };
  std::shared_ptr<MirelRtcRoomApiAudioExternalRecordDevice> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient>) override {
    records.push_back(std::make_shared<Record>(this));
    return records.back();
  }
  std::shared_ptr<MirelRtcRoomApiAudioExternalPlayerDevice> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient>) override {
    players.push_back(std::make_shared<Player>(this));
    return players.back();
  }
  // The application keeps every device it hands out (the adapters hold them weakly); each audio
  // unit the engine sets up asks for a pair.
  std::vector<std::shared_ptr<Record>> records;
  std::vector<std::shared_ptr<Player>> players;
  // Atomic so that the counts stay correct whichever thread the engine starts and stops the
  // devices from.
  std::atomic<int> recordStarts{0}, recordStops{0}, playerStarts{0}, playerStops{0};
};

class SilentTransport : public webrtc::AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t, uint32_t, bool,
                                  uint32_t&) override {
    return 0;
  }
  int32_t NeedMorePlayData(size_t frames, size_t, size_t channels, uint32_t, void* audio, size_t& out, int64_t*,
                           int64_t*) override {
    // Writes real zeros and reports a full block, so playout gets silence and not whatever the
    // buffer held before.
    std::fill_n(static_cast<int16_t*>(audio), frames * channels, int16_t(0));
    out = frames;
    return 0;
  }
};

TEST_F(MirelRtcRoomApiLocalMediaTest, ExternalAudioDevicesAreDrivenByTheEngineWhenEnabled) {
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->isEnableExternalAudioDevice = true;
  api_->setParamSettings(settings, 1);
  auto app = std::make_shared<AppAudio>();
  // The setting and the delegate are both in place before the audio module is made, since its
  // setup is what asks for devices.
  api_->setAudioExternalDeviceDelegate(app);

  // Declared before the module, so it is still there for callbacks until the module is gone.
  SilentTransport transport;
  auto adm = std::make_unique<webrtc::AudioDeviceModuleIOS>();
  adm->RegisterAudioCallback(&transport);
  ASSERT_EQ(adm->Init(), 0);
  ASSERT_EQ(adm->InitRecording(), 0);
  ASSERT_EQ(adm->InitPlayout(), 0);
  ASSERT_EQ(adm->StartRecording(), 0);
  ASSERT_EQ(adm->StartPlayout(), 0);
  // No exact count here, since setting up recording and playout may ask for more than one pair.
  // The start counters below must still be 1: of all the devices made, one of each kind is
  // started.
  EXPECT_FALSE(app->records.empty());
  EXPECT_FALSE(app->players.empty());
  EXPECT_EQ(app->recordStarts, 1);
  EXPECT_EQ(app->playerStarts, 1);
  adm->StopPlayout();
  adm->StopRecording();
  // Checked before adm.reset(), so the stops come from StopPlayout and StopRecording and not from
  // destroying the module.
  EXPECT_EQ(app->recordStops, 1);
  EXPECT_EQ(app->playerStops, 1);
  adm.reset();
}

}  // namespace
