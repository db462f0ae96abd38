/*
 * Pushes frames through fake capturers and checks what the capture controller delivers to the
 * engine's video source, the preview and the recorder. The controller builds a node chain when
 * capture starts and drops it when capture stops; the nodes themselves are kept and reused by the
 * next start. Camera sources get the beauty, custom and watermark nodes and the taps, while other
 * sources go straight to the engine. Adapt requests set the output size and the least spacing
 * between frames, and frames closer together than that are dropped. Plugins come from a
 * process-wide registry, which the fixture clears after each test.
 */
#include "sdk/capture/RTCCaptureController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/media/synthetic_camera.h"
#include "sdk/pipeline/MRTCVideoBufferBeautyNode.h"
#include "sdk/pipeline/MRTCVideoBufferWatermarkNode.h"
#include "sdk/pipeline/RTCPluginProtocols.h"
#include "tests/unit/sdk/capture/CaptureTestSupport.h"

namespace {

using namespace capture_test;

// Records the order in which frames pass a custom node.
class OrderNode : public RTCVideoBufferNode {
 public:
  // The second argument is not needed here. Passing the frame on is: without outputVideoFrame the
  // chain would end at this node and nothing after it would see the picture.
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput*) override {
    ++seen;
    outputVideoFrame(frame);
  }
  int seen = 0;
};

class RTCCaptureControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RTCRegisterPluginProtocols();
    source->AddSink(&sink);
  }
  // The factories registered by RegisterPlugins write through pointers to a test's local
  // variables, so they must not stay registered for the next test.
  void TearDown() override {
    auto& registry = RTCExtensionRegistry::shared();
    registry.unregisterClass(kRtcExtBeautyManager);
    registry.unregisterClass(kRtcExtVideoProcessManager);
  }
  template <typename Capturer>
  std::shared_ptr<RTCCaptureController> Make(const std::shared_ptr<Capturer>& capturer) {
    return RTCCaptureController::initWithCapturer(capturer, source);
  }
  // Each factory stores the object it makes through the caller's pointer, so that the test can
  // inspect the very object the controller uses. Those pointers must be valid whenever a factory
  // runs.
  static void RegisterPlugins(std::shared_ptr<FakeBeautyManager>* beauty,
                              std::shared_ptr<FakeVideoProcessManager>* process) {
    auto& registry = RTCExtensionRegistry::shared();
    registry.registerClass(kRtcExtBeautyManager, [beauty] {
      *beauty = std::make_shared<FakeBeautyManager>();
      return std::static_pointer_cast<RTCExtensionObject>(*beauty);
    });
    registry.registerClass(kRtcExtVideoProcessManager, [process] {
      *process = std::make_shared<FakeVideoProcessManager>();
      return std::static_pointer_cast<RTCExtensionObject>(*process);
    });
  }

  // The fixture owns the source, so a test can let go of it while the controller is still
  // capturing.
  std::shared_ptr<MCloudRTCVideoSource> source = std::make_shared<MCloudRTCVideoSource>();
  RecordingSink sink;
};

TEST_F(RTCCaptureControllerTest, SyntheticCameraFramesReachTheVideoSourceWithRotation) {
  auto camera = std::make_shared<PushCamera>();
  auto controller = Make(camera);
  // Creating the controller must already have set the capturer's delegate, or none of the pushed
  // frames would arrive.
  ASSERT_FALSE(camera->delegate.expired());
  auto preview = std::make_shared<RecordingInput>();
  controller->setPreview(preview);
  controller->startCapture();
  EXPECT_EQ(camera->starts, 1);

  auto synthetic = platform::media::SyntheticCamera::Create(640, 480);
  ASSERT_TRUE(synthetic);
  // The rotation is announced once, ahead of the frames, and has to appear on each frame that
  // follows.
  controller->capturer(camera.get(), uint64_t{90});
  for (int i = 0; i < 10; ++i) {
    // Frame i is stamped i/15 s. No adapt request has been made, so the frame interval is still 0
    // and all ten pass.
    auto frame = RtcVideoFrame::frameWithPixelBuffer(synthetic->NextFrame(),
                                                     platform::media::MediaTime::Make(i, 15));
    camera->Push(frame);
  }
  auto frames = sink.Frames();
  ASSERT_EQ(frames.size(), 10u);
  EXPECT_EQ(preview->Count(), 10u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].width(), 640);
    EXPECT_EQ(frames[i].height(), 480);
    EXPECT_EQ(frames[i].rotation, webrtc::kVideoRotation_90);
    // Integer division cuts off the fraction: frame 1 is at 66666 us, frame 3 at exactly 200000
    // us.
    EXPECT_EQ(frames[i].timestamp_us, static_cast<int64_t>(i) * 1000000 / 15);
    // The counter is read back out of the pixels, which shows that each picture arrives intact and
    // in order, not just that ten frames came.
    EXPECT_EQ(platform::media::SyntheticCamera::ReadCounter(*frames[i].buffer), i);
  }
  controller->stopCapture();
  EXPECT_EQ(camera->stops, 1);
  EXPECT_EQ(controller->pipeline(), nullptr);
  // With the chain gone a late frame from the capturer must go nowhere, so the count stays at 10.
  camera->Push(FrameAt(640, 480, 5));
  EXPECT_EQ(sink.Frames().size(), 10u);
}

TEST_F(RTCCaptureControllerTest, NonCameraCapturerGetsTheBareChainEvenWithBeauty) {
  std::shared_ptr<FakeBeautyManager> beauty;
  std::shared_ptr<FakeVideoProcessManager> process;
  RegisterPlugins(&beauty, &process);
  auto capturer = std::make_shared<PushCapturer>();
  auto controller = Make(capturer);
  auto preview = std::make_shared<RecordingInput>();
  controller->setPreview(preview);
  controller->setExtFactory(std::make_shared<RTCExtensionFactory>());
  controller->setEnableBeauty(true);
  ASSERT_NE(controller->beautyNode(), nullptr);  // loaded, but a screen source does not use it
  controller->startCapture();
  // No nodes and no taps either: the frame below reaches the engine, while the preview set above
  // counts 0.
  EXPECT_TRUE(controller->pipeline()->nodes().empty());
  capturer->Push(FrameAt(320, 240, 0));
  EXPECT_EQ(sink.Frames().size(), 1u);
  EXPECT_EQ(preview->Count(), 0u);
  EXPECT_EQ(beauty->processed, 0);
  controller->stopCapture();
}

TEST_F(RTCCaptureControllerTest, MissingPluginsLeaveTheirNodesOut) {
  auto camera = std::make_shared<PushCamera>();
  auto controller = Make(camera);
  // Nothing was registered for this test, so the factory has no plugin to offer. Both switches are
  // turned on anyway, and capture still has to start and deliver.
  controller->setExtFactory(std::make_shared<RTCExtensionFactory>());
  controller->setEnableBeauty(true);
  controller->setEnableVideoprocess(true);
  EXPECT_EQ(controller->beautyNode(), nullptr);
  EXPECT_EQ(controller->watermarkNode(), nullptr);
  controller->startCapture();
  EXPECT_TRUE(controller->pipeline()->nodes().empty());
  camera->Push(FrameAt(320, 240, 0));
  EXPECT_EQ(sink.Frames().size(), 1u);
  controller->stopCapture();
}

TEST_F(RTCCaptureControllerTest, CameraChainRunsBeautyCustomWatermarkThenTapsThenEngine) {
  std::shared_ptr<FakeBeautyManager> beauty;
  std::shared_ptr<FakeVideoProcessManager> process;
  RegisterPlugins(&beauty, &process);
  auto camera = std::make_shared<PushCamera>();
  // The rate must be set before beauty is switched on, because the beauty configuration takes its
  // frame rate from the camera at that point.
  camera->setFps(24);
  auto controller = Make(camera);
  auto preview = std::make_shared<RecordingInput>();
  auto custom = std::make_shared<OrderNode>();
  controller->setPreview(preview);
  controller->setExtFactory(std::make_shared<RTCExtensionFactory>());
  controller->setEnableBeauty(true);
  controller->setCustomProcessor(custom);
  controller->setEnableVideoprocess(true);
  // Both plugins exist as soon as their switches are on, before capture starts.
  ASSERT_TRUE(beauty && process);
  ASSERT_EQ(beauty->configs.size(), 1u);
  EXPECT_EQ(beauty->configs[0].frameRate, 24);
  process->watermark = true;
  controller->startCapture();

  // This refers into the running pipeline and holds only until stopCapture; after the restart the
  // test asks for the pipeline afresh.
  const auto& nodes = controller->pipeline()->nodes();
  ASSERT_EQ(nodes.size(), 3u);
  // Casting to void* with dynamic_cast yields the address of the complete object, so two pointers
  // to different bases of one node compare equal.
  EXPECT_EQ(dynamic_cast<void*>(nodes[0].get()), dynamic_cast<void*>(controller->beautyNode().get()));
  EXPECT_EQ(nodes[1].get(), static_cast<RTCVideoBufferOutput*>(custom.get()));
  EXPECT_EQ(dynamic_cast<void*>(nodes[2].get()), dynamic_cast<void*>(controller->watermarkNode().get()));
  auto tapTargets = nodes[2]->outputTargets();
  ASSERT_EQ(tapTargets.size(), 2u);  // the preview, then the exit
  EXPECT_EQ(tapTargets[0].get(), preview.get());

  camera->Push(FrameAt(640, 480, 0));
  EXPECT_EQ(beauty->processed, 1);
  EXPECT_EQ(custom->seen, 1);
  ASSERT_EQ(process->samples.size(), 1u);
  EXPECT_EQ(preview->Count(), 1u);
  EXPECT_EQ(sink.Frames().size(), 1u);

  // The recorder tap moves onto the running chain's last node; the same recorder twice is a no-op.
  auto recorder = std::make_shared<RecordingInput>();
  controller->setRecorder(recorder);
  controller->setRecorder(recorder);
  // Preview, exit and one recorder make 3. If the repeated call added the recorder again there
  // would be 4, and it would get each frame twice.
  EXPECT_EQ(nodes[2]->outputTargets().size(), 3u);
  camera->Push(FrameAt(640, 480, 0.1));
  EXPECT_EQ(recorder->Count(), 1u);
  controller->setRecorder(nullptr);
  EXPECT_EQ(nodes[2]->outputTargets().size(), 2u);

  // A stop and a new start bring the nodes back in a new chain.
  controller->stopCapture();
  controller->startCapture();
  EXPECT_EQ(controller->pipeline()->nodes().size(), 3u);
  controller->stopCapture();
}

TEST_F(RTCCaptureControllerTest, AdaptRequestsSetSizeRateAndInterval) {
  auto capturer = std::make_shared<PushCapturer>();
  auto controller = Make(capturer);
  // A width of 49 is refused as a whole: neither the size nor the interval changes from 0.
  controller->capturer(capturer.get(), 49, 720, 15);
  EXPECT_EQ(controller->outputWidth(), 0);
  EXPECT_EQ(controller->frameInterval(), 0);

  controller->capturer(capturer.get(), 640, 360, 15);
  EXPECT_EQ(controller->outputWidth(), 640);
  EXPECT_EQ(controller->outputHeight(), 360);
  EXPECT_EQ(controller->fps(), 15);
  // The spacing is looser than the nominal one: 1/15 s is 66.7 ms, and divided by 1.3 it gives
  // about 51.3 ms, so slightly early frames still pass.
  EXPECT_NEAR(controller->frameInterval(), 1.0 / 15 / 1.3, 1e-12);

  // A request for 90 leaves fps at 60, while the interval stays at the value worked out for 15.
  controller->capturer(capturer.get(), 640, 360, 90);
  EXPECT_EQ(controller->fps(), 60);
  EXPECT_NEAR(controller->frameInterval(), 1.0 / 15 / 1.3, 1e-12);  // kept

  controller->capturer(capturer.get(), 640, 360, -1);
  EXPECT_EQ(controller->fps(), 60);
  // A rate of 0 makes the interval 1/0, which is infinity in floating point, so no later frame can
  // be far enough from the last one.
  controller->capturer(capturer.get(), 640, 360, 0);
  EXPECT_TRUE(std::isinf(controller->frameInterval()));
}

struct PacingCase {
  int fps;
  std::vector<double> times;
  int expectedPassed;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class RTCCaptureControllerPacingTest : public RTCCaptureControllerTest,
                                       public ::testing::WithParamInterface<PacingCase> {};

TEST_P(RTCCaptureControllerPacingTest, FramesTooCloseToTheLastPassedOneAreDropped) {
  auto capturer = std::make_shared<PushCapturer>();
  auto controller = Make(capturer);
  controller->startCapture();
  controller->capturer(capturer.get(), 320, 240, GetParam().fps);
  for (double t : GetParam().times) capturer->Push(FrameAt(320, 240, t));
  // At 15 fps the limit is about 51.3 ms from the last passed frame. Of 0, 0.04, 0.08, 0.12, 0.16
  // and 0.20, those at 0, 0.08 and 0.16 pass. Measured from the last arrived frame, only the first
  // would.
  EXPECT_EQ(controller->frameCount(), GetParam().expectedPassed);
  controller->stopCapture();
}

// In the third row the second 1.0 and then 0.5 are not later than the frame before, so they pass
// and 0.5 becomes the new reference; 0.52 is only 20 ms after it and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RTCCaptureControllerPacingTest,
    ::testing::Values(
        // 15 fps: 40 ms apart alternate passed and dropped.
        PacingCase{15, {0, 0.04, 0.08, 0.12, 0.16, 0.20}, 3},
        // 66 ms apart all pass.
        PacingCase{15, {0, 0.066, 0.132, 0.198}, 4},
        // A frame not later than the last passed one passes.
        PacingCase{15, {1.0, 1.0, 0.5, 0.52}, 3},
        // 0 fps: only the very first gets through.
        PacingCase{0, {0, 0.5, 1, 10}, 1}));

TEST_F(RTCCaptureControllerTest, AdaptedSizeScalesTheWholePictureInTheEngine) {
  auto capturer = std::make_shared<PushCapturer>();
  auto controller = Make(capturer);
  controller->startCapture();
  capturer->Push(FrameAt(1280, 720, 0));
  controller->capturer(capturer.get(), 640, 360, 15);
  // Stamped 0.1 s after the first frame, well beyond the 51.3 ms limit the request has just set; a
  // closer one would be dropped instead of scaled.
  capturer->Push(FrameAt(1280, 720, 0.1));
  auto frames = sink.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].width(), 1280);
  EXPECT_EQ(frames[1].width(), 640);
  EXPECT_EQ(frames[1].height(), 360);
  controller->stopCapture();
}

TEST_F(RTCCaptureControllerTest, FramesAfterTheSourceIsGoneAreDropped) {
  auto capturer = std::make_shared<PushCapturer>();
  auto controller = Make(capturer);
  controller->startCapture();
  source->RemoveSink(&sink);
  // The controller must not keep the source alive. Once this reference is gone, a frame is dropped
  // before it is counted.
  source.reset();
  capturer->Push(FrameAt(320, 240, 0));
  EXPECT_EQ(controller->frameCount(), 0);
  controller->stopCapture();
}

}  // namespace
