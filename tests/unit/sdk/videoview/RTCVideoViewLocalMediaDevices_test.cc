/*
 * Exercises the local media object with the devices around it: audio session notices, the PCM
 * path, capturers set by the application, camera controllers and the recorder that takes their
 * output. The media object links the recorder to the microphone path and to the camera controller,
 * whichever of recorder and controller comes first, and unlinks them again. The tests share state
 * that outlives them, namely the notification centre, the audio session and the extension
 * registry, so what one of them registers there can be seen by the next.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/notification_center.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomMediaDevice.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "sdk/capture/MirelRtcRTCCameraVideoCapturer.h"
#include "sdk/capture/RTCCaptureController.h"
#include "sdk/capture/RTCFileVideoCapturer.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"
#include "engine/api/video/video_frame.h"
#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"
#include "sdk/pipeline/RTCPluginProtocols.h"
#include "sdk/recorder/MRTCMediaRecorder.h"
#include "unit/sdk/recorder/FakeStreamMixer.h"
#include "unit/sdk/recorder/RecorderTestSupport.h"

namespace {

// Plays the application's own audio delegate. It counts the calls and ignores the samples, which
// is enough to show who receives the PCM.
struct Frames : MirelRtcApiAudioFrameDelegate {
  void onAudioFrame(const std::vector<uint8_t>&, int, int, int, uint64_t, uint32_t) override { ++count; }
  int count = 0;
};

TEST(RTCVideoViewLocalMediaDevices, FailureNotificationsReachTheHandlerByName) {
  auto media = std::make_shared<RTCVideoViewLocalMedia>();
  std::vector<std::string> names;
  // The names are checked right after the posts with no run loop in between, so the handler runs
  // inside postNotificationName.
  media->configAudioSessionNotificationWithHandler([&](const std::string& name) { names.push_back(name); });
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  center.postNotificationName("MRTC_iOS_ADM_BYPASS_Error");
  center.postNotificationName("MRTC_iOS_Configuration_mode_Error");
  // Must not show up in the list: the handler hears of the audio failures and not of every notice
  // that is posted.
  center.postNotificationName("SomethingElse");
  EXPECT_EQ(names, (std::vector<std::string>{"MRTC_iOS_ADM_BYPASS_Error", "MRTC_iOS_Configuration_mode_Error"}));
}

TEST(RTCVideoViewLocalMediaDevices, RecorderTakesOverThePcmFrames) {
  auto media = std::make_shared<RTCVideoViewLocalMedia>();
  auto app = std::make_shared<Frames>();
  media->setAudioRecordDelegate(app);
  auto& session = MCloudRTCAudioSession::sharedInstance();
  const std::vector<uint8_t> pcm(960, 0);
  media->mediaDevice()->audioSessionGetAudioData(session, pcm, 48000, 1, 2, 0, 1000);
  EXPECT_EQ(app->count, 1);

  auto recorder = media->getOrCreateRecorder(std::make_shared<RTCExtensionFactory>());
  ASSERT_NE(recorder, nullptr);
  // The second call returns the recorder that is already there, so it gets by without a factory.
  EXPECT_EQ(media->getOrCreateRecorder(nullptr), recorder);
  EXPECT_EQ(media->mediaDevice()->apiAudioFrameDelegate(), recorder);
  media->mediaDevice()->audioSessionGetAudioData(session, pcm, 48000, 1, 2, 10, 1000);
  // The count stays at 1 although nothing is being recorded yet: creating the recorder is enough
  // to make it the delegate in place of the application.
  EXPECT_EQ(app->count, 1);
  EXPECT_FALSE(media->recorderIsRecording());
  media->destroyRecorder();
  EXPECT_FALSE(media->hasRecorder());
}

TEST(RTCVideoViewLocalMediaDevices, ApplicationCapturersAndTheAbsentScreenPlugin) {
  auto media = std::make_shared<RTCVideoViewLocalMedia>();
  auto capturer = RTCFileVideoCapturer::create();
  media->setMediaCapturer(capturer, "video");
  EXPECT_EQ(media->customCapturerForMediaTarget("video"), capturer);
  // Capturers are kept per target, so one set for the video target does not answer for the screen.
  EXPECT_EQ(media->customCapturerForMediaTarget("video_screen"), nullptr);
  media->removeMediaCapturer("video");
  EXPECT_EQ(media->customCapturerForMediaTarget("video"), nullptr);

  // No screen-capture plug-in in this build: nothing is registered, no capturer is reported.
  EXPECT_FALSE(media->startAppScreenCapturer(false));
  EXPECT_FALSE(media->startSystemScreenHostCapturer(false, "group", "app", "token", "room", 5, nullptr, nullptr));
  EXPECT_EQ(media->customCapturerForMediaTarget("video_screen"), nullptr);
  EXPECT_FALSE(media->hasScreenCapturer());
  // Without the audio-process plug-in there is no processor.
  EXPECT_EQ(media->makeExternalProcess(nullptr, true), nullptr);
  // Without a camera the camera calls are ignored.
  EXPECT_FALSE(media->hasCameraController());
  // With no controller to switch, the call must leave the facing as it was, which is why the front
  // camera is still the answer.
  media->cameraSwitch();
  EXPECT_TRUE(media->cameraUsingFrontCamera());
}

TEST(RTCVideoViewLocalMediaDevices, CameraRecreatedWhileRecordingKeepsFeedingTheRecorder) {
  auto media = std::make_shared<RTCVideoViewLocalMedia>();
  media->setLocalVideoView(RTCLocalVideoView::initWithDelegate());
  // Returns the capturer with its controller, because the test has to hold both and drop both at
  // the end.
  auto camera = [] {
    auto capturer = MirelRtcRTCCameraVideoCapturer::init();
    return std::make_pair(capturer, RTCCaptureController::initWithCapturer(capturer, {}));
  };
  MirelRtcRoomApiLocalMedia::CaptureSetup setup;
  // The same id is used further down to take the recorder away from this camera.
  setup.localUserId = 42;
  auto [cam1, ctl1] = camera();
  media->didCreateCapturer(cam1, ctl1, "video", setup);
  EXPECT_TRUE(media->hasCameraController());
  ASSERT_NE(ctl1->preview(), nullptr);

  auto recorder = media->getOrCreateRecorder(std::make_shared<RTCExtensionFactory>());
  // The process id in the name keeps test runs that go on at the same time from writing the same
  // file.
  const std::string path = testing::TempDir() + "local_media_recreate_" + std::to_string(getpid()) + ".mp4";
  // The parameter is built by a lambda that is called in place; a result of 0 means the recording
  // has started.
  ASSERT_EQ(recorder->startRecordWithParam([&] {
    MRTCMediaRecordParam p;
    p.type = 1;
    p.savePath = path;
    p.videoParam = std::make_shared<MRTCVideoRecordParam>();
    return p;
  }()), 0);
  EXPECT_TRUE(media->recorderIsRecording());
  // The test never passed the recorder to the controller. Starting the recording linked it to the
  // camera that was already registered.
  EXPECT_EQ(ctl1->recorder(), recorder->videoRecorder());

  auto [cam2, ctl2] = camera();
  media->didCreateCapturer(cam2, ctl2, "video", setup);
  // The second controller takes over the video target in the middle of the recording. It must be
  // given the same video recorder, or the camera's pictures would stop reaching the file.
  EXPECT_EQ(ctl2->recorder(), recorder->videoRecorder());
  EXPECT_EQ(media->mediaDevice()->cameraCapturer(), cam2);

  // The recorder is taken from the camera first, then the recording stops, and the file is deleted
  // after the recorder is destroyed, when nothing should write to it any more.
  media->detachRecorderFromCamera(42);
  EXPECT_EQ(ctl2->recorder(), nullptr);
  recorder->stopRecord();
  media->stopAllCaptureControllers();
  media->destroyRecorder();
  std::filesystem::remove(path);

  // Once the controller is gone, so is the camera: the next preview makes a new one.
  media->removeCaptureController("video");
  // These are the test's own references. Any one left would keep a camera alive, and the wait
  // below would run into its time limit.
  ctl1.reset();
  cam1.reset();
  ctl2.reset();
  cam2.reset();
  // (the capture thread may still hold the last camera for the frame it is delivering)
  EXPECT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return !media->hasCameraCapturer(); },
                                                    std::chrono::seconds(2)));
}

TEST(RTCVideoViewLocalMediaDevices, MixingRecordingTakesTheCameraAndTheRemoteViewsFrames) {
  RTCRegisterPluginProtocols();
  // The registration is seen by the whole process, hence the unregisterClass at the end. It has to
  // come before the factory builds its instance.
  RTCExtensionRegistry::shared().registerClass<recorder_test::FakeStreamMixer>(kRtcExtVideoProcessManager);
  auto factory = std::make_shared<RTCExtensionFactory>();
  ASSERT_TRUE(factory->buildInstanceForExtType(kRtcExtVideoProcessManager));
  auto media = std::make_shared<RTCVideoViewLocalMedia>();
  auto capturer = RTCFileVideoCapturer::create();  // a camera that sends nothing by itself
  auto controller = RTCCaptureController::initWithCapturer(capturer, {});
  MirelRtcRoomApiLocalMedia::CaptureSetup setup;
  setup.localUserId = 42;
  media->didCreateCapturer(capturer, controller, "video", setup);

  // An empty weak pointer is enough here: the view draws without a delegate to report to.
  auto view = RTCRemoteVideoView::initWithDelegate(std::weak_ptr<RTCRemoteVideoViewDelegate>());
  view->videoView()->setFrame({0, 0, 32, 32});
  media->attachRemoteView(view);
  auto track = std::make_shared<MCloudRTCVideoTrack>("remote7", nullptr);
  // 7 is the user id under which the mix node lists this view's frames; the unbinding below uses
  // the same one.
  media->bindTrack(track, view, 7, false, true);

  auto recorder = media->getOrCreateRecorder(factory);
  const std::string path = testing::TempDir() + "local_media_mix_" + std::to_string(getpid()) + ".mp4";
  auto param = recorder_test::MakeParam(4, path);
  ASSERT_EQ(recorder->startRecordWithParam(param), 0);
  auto node = recorder->videoMixNode();
  ASSERT_NE(node, nullptr);
  // For this kind of recording the camera feeds the mix node, not the recorder's video recorder as
  // in the test before. The cast gives both sides the same pointer type for the comparison.
  EXPECT_EQ(controller->recorder(), std::static_pointer_cast<RTCVideoBufferInput>(node));
  EXPECT_EQ(recorder->localUserId(), 42);

  webrtc::VideoFrame frame;
  // The remote view hands only bi-planar frames to its render delegate, so a kI420 picture would
  // be drawn but not passed on.
  frame.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, 32, 32);
  frame.buffer->Fill(60, 128, 128);
  frame.timestamp_us = 1000;
  // The frame enters at the track, the main queue runs what it left there, and the tick draws it.
  // After that user 7 must be known to the mix.
  track->OnFrame(frame);
  platform::dispatch::RunLoop::runPending();
  view->renderView()->displayTick();
  EXPECT_NE(node->indexOfUser(7), MRTCVideoStreamMixNode::kNotFound);

  // The remote user's view goes: the user leaves the mix.
  media->unbindTrack(track, view, 7, true);
  EXPECT_EQ(node->indexOfUser(7), MRTCVideoStreamMixNode::kNotFound);
  recorder->stopRecord();
  media->destroyRecorder();
  media->stopAllCaptureControllers();
  std::filesystem::remove(path);
  RTCExtensionRegistry::shared().unregisterClass(kRtcExtVideoProcessManager);
}

}  // namespace
