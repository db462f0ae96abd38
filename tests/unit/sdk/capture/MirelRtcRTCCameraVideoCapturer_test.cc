/*
 * Drives the camera capturer from a synthetic device to the engine's video source. The static
 * choices of format, device and rate are checked on plain values; the fixture then joins two
 * devices, the camera, the capture controller, the source and a recording sink. Frames appear as
 * the simulated clock is advanced, but the work runs on background queues in real time, so tests
 * poll with WaitFor before they look at results. Devices and clock are process-wide settings, put
 * in place before the camera is created.
 */
#include "sdk/capture/MirelRtcRTCCameraVideoCapturer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/sdk/MCloudRTCDispatcher.h"
#include "platform/dispatch/simulated_clock.h"
#include "platform/media/capture_device_discovery.h"
#include "platform/media/capture_device_orientation.h"
#include "platform/media/capture_synthetic_device.h"
#include "sdk/capture/RTCCaptureController.h"
#include "tests/unit/sdk/capture/CaptureTestSupport.h"

namespace {

using namespace capture_test;
using platform::media::CaptureDeviceFormat;
using platform::media::CaptureDevicePosition;
using platform::media::kCapturePixelFormat420f;
using platform::media::kCapturePixelFormat420v;
using Camera = MirelRtcRTCCameraVideoCapturer;

// Polls once per millisecond until the condition holds, or returns false after the timeout. It
// measures with the real steady clock because the simulated one stands still unless a test moves
// it. The condition is tried before the first sleep, so one that already holds costs no time.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct FormatCase {
  platform::media::CaptureSize resolution;
  std::vector<CaptureDeviceFormat> formats;
  // Index into formats, or empty when nothing can be chosen.
  std::optional<size_t> expected;
};

class MirelRtcRTCCameraVideoCapturerFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MirelRtcRTCCameraVideoCapturerFormatTest, NearestSizeWinsTiesGoToThePreferredPixelFormat) {
  auto chosen = Camera::formatForResolution(GetParam().formats, GetParam().resolution);
  if (!GetParam().expected) {
    EXPECT_FALSE(chosen);
    return;
  }
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, GetParam().formats[*GetParam().expected]);
}

const CaptureDeviceFormat k480v{kCapturePixelFormat420v, 640, 480, {{1, 30}}};
const CaptureDeviceFormat k480f{kCapturePixelFormat420f, 640, 480, {{1, 30}}};
// Two rate ranges, so that the highest rate has to be looked up across both of them.
const CaptureDeviceFormat k720f{kCapturePixelFormat420f, 1280, 720, {{1, 30}, {1, 60}}};
const CaptureDeviceFormat k1080v{kCapturePixelFormat420v, 1920, 1080, {{1, 30}}};

// The wanted size is compared long side to long side: 480x640 matches the 640x480 formats exactly,
// and of those two the 420f one wins in either list order. For 1000x1900, 1920x1080 is off by 20
// and 80 but 1280x720 by 620 and 280. A size of 0x0 ends up with the smallest format.
INSTANTIATE_TEST_SUITE_P(
    Table, MirelRtcRTCCameraVideoCapturerFormatTest,
    ::testing::Values(FormatCase{{480, 640}, {k480v, k480f}, 1},  // portrait size, long side first
                      FormatCase{{480, 640}, {k480f, k480v}, 0},
                      FormatCase{{720, 1280}, {k480f, k1080v, k720f}, 2},
                      FormatCase{{1000, 1900}, {k480f, k720f, k1080v}, 2},
                      FormatCase{{0, 0}, {k720f, k480v}, 1},
                      FormatCase{{720, 1280}, {}, std::nullopt}));

TEST(MirelRtcRTCCameraVideoCapturerDevice, LastMatchingPositionWinsElseTheFirstDevice) {
  auto make = [](const char* id, CaptureDevicePosition p) {
    return std::make_shared<platform::media::SyntheticCaptureDevice>(id, id, p, std::vector<CaptureDeviceFormat>{k720f});
  };
  std::vector<std::shared_ptr<platform::media::CaptureDevice>> devices{
      make("back", CaptureDevicePosition::kBack), make("front1", CaptureDevicePosition::kFront),
      make("front2", CaptureDevicePosition::kFront)};
  EXPECT_EQ(Camera::deviceForPosition(devices, CaptureDevicePosition::kFront), devices[2]);
  EXPECT_EQ(Camera::deviceForPosition(devices, CaptureDevicePosition::kBack), devices[0]);
  // Only a front camera is there, so a request for the back one falls back to it instead of
  // returning null.
  EXPECT_EQ(Camera::deviceForPosition({devices[1]}, CaptureDevicePosition::kBack), devices[1]);
  EXPECT_EQ(Camera::deviceForPosition({}, CaptureDevicePosition::kFront), nullptr);
  EXPECT_EQ(Camera::frameRateForFormat(k720f), 60);
  // A format without rate ranges yields 0.
  EXPECT_EQ(Camera::frameRateForFormat(CaptureDeviceFormat{}), 0);
}

// A synthetic camera whose stream can be made to fail, as a camera taken by another process.
class FlakyDevice : public platform::media::SyntheticCaptureDevice {
 public:
  using SyntheticCaptureDevice::SyntheticCaptureDevice;
  bool startStreaming(FrameHandler handler, std::string* error) override {
    // Counted before the failure check, so refused attempts show up as well. The restart test
    // relies on this.
    ++starts;
    if (failStart) return false;
    return SyntheticCaptureDevice::startStreaming(std::move(handler), error);
  }
  // Atomic because the test thread sets it while a capture queue may be starting the device.
  std::atomic<bool> failStart{false};
  std::atomic<int> starts{0};
};

class MirelRtcRTCCameraVideoCapturerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<CaptureDeviceFormat> formats{k480f, k720f};
    // Cuts 720p down to 30 fps, which gives the two tests on the rate limit a maximum to run into.
    formats[1].videoSupportedFrameRateRanges = {{1, 30}};
    front = std::make_shared<FlakyDevice>("front", "Front", CaptureDevicePosition::kFront, formats);
    back = std::make_shared<FlakyDevice>("back", "Back", CaptureDevicePosition::kBack, formats);
    // Must come before the camera is created, so that it finds these two devices whenever it
    // looks.
    platform::media::CaptureDeviceDiscovery::setDevicesForTesting(
        std::vector<std::shared_ptr<platform::media::CaptureDevice>>{front, back});
    platform::media::CaptureDeviceOrientation::set(1);
    camera = Camera::init();
    ASSERT_TRUE(camera);
    // The portrait form of 1280x720, so the second format matches exactly.
    camera->setResolution({720, 1280});
    source->AddSink(&sink);
    controller = RTCCaptureController::initWithCapturer(camera, source);
  }
  void TearDown() override {
    // The checks for null matter when SetUp stopped at its assertion and left the members empty.
    if (controller) controller->stopCapture();
    if (camera) {
      // Stopping finishes on another queue. The objects are released only after the session has
      // really ended.
      EXPECT_TRUE(WaitFor([&] { return !camera->isRunning(); }));
    }
    controller.reset();
    camera.reset();
    // The device list is static and would otherwise carry over into later tests.
    platform::media::CaptureDeviceDiscovery::setDevicesForTesting(std::nullopt);
  }
  void Start() {
    controller->startCapture();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(WaitFor([&] { return camera->isRunning(); }));
  }
  // Advances the simulated clock frame by frame and lets each frame run through the queues. Each
  // step waits for the device's frame of that step (a frame still on its way from an earlier step
  // does not count): a next step before it would merge two frames into one.
  void Run(double seconds, double step) {
    // Rounds to whole steps, as a quotient such as 1.0 / (1.0 / 15) may come out just under 15 and
    // lose a step when truncated.
    const int steps = static_cast<int>(seconds / step + 0.5);
    for (int i = 0; i < steps; ++i) {
      const auto produced = front->framesProduced() + back->framesProduced();
      // Rounded as the device rounds its frame interval: a step 1 ns short would miss the frame.
      clock->AdvanceBy(std::chrono::nanoseconds(std::llround(step * 1e9)));
      // The result is ignored on purpose of the loop's progress: a step without a device frame
      // waits out the timeout and then goes on.
      WaitFor([&] { return front->framesProduced() + back->framesProduced() > produced; });
      // An empty block that waits its turn behind the frame work already queued.
      camera->frameQueue()->Sync([] {});
    }
  }
  // What the engine got, as (width, height) pairs.
  std::vector<std::pair<int, int>> Sizes() {
    std::vector<std::pair<int, int>> sizes;
    for (const auto& f : sink.Frames()) sizes.emplace_back(f.width(), f.height());
    return sizes;
  }

  // Declared before scopedClock, which is built from it. Members are destroyed in reverse order,
  // so the simulated clock stays installed until the controller, camera and devices are gone.
  std::shared_ptr<platform::dispatch::SimulatedClock> clock = std::make_shared<platform::dispatch::SimulatedClock>();
  platform::dispatch::ScopedClock scopedClock{clock};
  std::shared_ptr<FlakyDevice> front;
  std::shared_ptr<FlakyDevice> back;
  std::shared_ptr<Camera> camera;
  std::shared_ptr<MCloudRTCVideoSource> source = std::make_shared<MCloudRTCVideoSource>();
  RecordingSink sink;
  std::shared_ptr<RTCCaptureController> controller;
};

TEST_F(MirelRtcRTCCameraVideoCapturerTest, SyntheticCameraRunsAtTheWantedRateInPortrait) {
  camera->setFps(15);
  Start();
  EXPECT_EQ(camera->currentDevice(), front);
  ASSERT_TRUE(camera->format());
  // The device format stays landscape; the frames that reach the sink are turned to 720x1280.
  EXPECT_EQ(camera->format()->width, 1280);
  EXPECT_NEAR(front->activeFrameRate(), 15, 1e-9);
  Run(1.0, 1.0 / 15);
  auto sizes = Sizes();
  // One second at 15 fps, with one frame of slack at either end.
  EXPECT_GE(sizes.size(), 14u);
  EXPECT_LE(sizes.size(), 16u);
  for (auto s : sizes) EXPECT_EQ(s, std::make_pair(720, 1280));
  auto frames = sink.Frames();
  ASSERT_GE(frames.size(), 2u);
  // Timestamps follow the simulated clock, so the gap is a full 1/15 s however fast the test runs.
  EXPECT_NEAR((frames[1].timestamp_us - frames[0].timestamp_us) / 1e6, 1.0 / 15, 1e-3);
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, EngineAdaptRequestHalvesTheRateAndScales) {
  camera->setFps(30);
  // Plays the engine's request for 360x640 at 15 fps. The camera keeps running at 30, and the
  // surplus is dropped after the device: about 30 frames produced, about 15 delivered.
  controller->capturer(camera.get(), 360, 640, 15);
  Start();
  Run(1.0, 1.0 / 30);
  auto sizes = Sizes();
  EXPECT_GE(front->framesProduced(), 29u);
  EXPECT_GE(sizes.size(), 14u);
  EXPECT_LE(sizes.size(), 16u);
  for (auto s : sizes) EXPECT_EQ(s, std::make_pair(360, 640));
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, RateAboveTheFormatsMaximumIsLowered) {
  camera->setFps(60);
  Start();
  EXPECT_NEAR(front->activeFrameRate(), 30, 1e-9);
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, ZeroRateRunsAtTheFormatsMaximum) {
  camera->setFps(0);
  Start();
  // Zero means no wish of its own, so the 30 from SetUp's 720p range applies.
  EXPECT_NEAR(front->activeFrameRate(), 30, 1e-9);
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, SwitchBeforeStartOnlyFlipsTheFace) {
  camera->switchCamera();
  EXPECT_FALSE(camera->usingFrontCamera());
  // No device is chosen before the start; the switch only records which side to open then.
  EXPECT_EQ(camera->currentDevice(), nullptr);
  Start();
  EXPECT_EQ(camera->currentDevice(), back);
  camera->setCameraPosition(false);  // already the back camera
  EXPECT_FALSE(camera->usingFrontCamera());
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, SwitchWhileRunningDropsTheNextThreeFrames) {
  camera->setFps(15);
  Start();
  camera->switchCamera();
  ASSERT_TRUE(WaitFor([&] { return camera->currentDevice() == back; }));
  // Waits until the back camera has started but has produced nothing. The clock has not moved yet,
  // so the count below begins at its first frame.
  ASSERT_TRUE(WaitFor([&] { return back->framesProduced() == 0 && camera->format() && back->starts > 0; }));
  Run(6.0 / 15, 1.0 / 15);
  ASSERT_TRUE(WaitFor([&] { return back->framesProduced() >= 5; }));
  // Of the frames the back camera produces, the first three are held back: 6 produced means 3
  // delivered. The front camera must have contributed none for the sum to work out.
  EXPECT_TRUE(WaitFor([&] { return sink.Frames().size() + 3 == back->framesProduced(); }))
      << sink.Frames().size() << " of " << back->framesProduced() << " front " << front->framesProduced();
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, LandscapeOutputIsDeliveredAndFaceUpMeansPortrait) {
  camera->setFps(15);
  // With automatic updates on, the device's orientation would compete with the value set on the
  // next line.
  camera->setEnableAutoUpdateOrientation(false);
  camera->setOutputOrientation(3);
  Start();
  EXPECT_EQ(camera->orientation(), 3);
  Run(5.0 / 15, 1.0 / 15);
  ASSERT_TRUE(WaitFor([&] { return !sink.Frames().empty(); }));
  EXPECT_EQ(Sizes().front(), std::make_pair(1280, 720));
  // Remembers how many frames came before the change, so that the later wait is only satisfied by
  // a newer one.
  const size_t landscape = sink.Frames().size();

  camera->setOutputOrientation(5);
  // The new orientation is applied asynchronously; frames run before that could still be
  // landscape.
  ASSERT_TRUE(WaitFor([&] { return camera->orientation() == 5; }));
  Run(3.0 / 15, 1.0 / 15);
  ASSERT_TRUE(WaitFor([&] { return sink.Frames().size() > landscape; }));
  EXPECT_EQ(Sizes().back(), std::make_pair(720, 1280));
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, BackgroundPushSendsBlackFramesWhileInterrupted) {
  camera->setFps(10);
  camera->setVideoBgPushMode(1);
  Start();
  Run(0.3, 0.1);
  // A live frame has to have come through before the interruption, so that there is one to compare
  // the black frames with.
  ASSERT_TRUE(WaitFor([&] { return camera->lastFrame() != nullptr; }));
  const size_t live = sink.Frames().size();
  camera->captureSession()->interrupt(platform::media::kCaptureInterruptionVideoDeviceNotAvailableInBackground);
  EXPECT_TRUE(camera->interrupted());
  Run(1.0, 0.1);
  // Ten steps of 0.1 s at 10 fps, with one frame of slack.
  ASSERT_TRUE(WaitFor([&] { return sink.Frames().size() >= live + 9; }));
  auto frames = sink.Frames();
  for (size_t i = live; i < frames.size(); ++i) {
    // Zero luma with chroma at its neutral 128 is black.
    EXPECT_EQ(frames[i].buffer->planeData(0)[0], 0);
    EXPECT_EQ(frames[i].buffer->planeData(1)[0], 128);
    // The first pass compares the first black frame with the last live one, so time must also keep
    // rising across the changeover.
    EXPECT_GT(frames[i].timestamp_us, frames[i - 1].timestamp_us);
  }
  camera->captureSession()->endInterruption();
  EXPECT_FALSE(camera->interrupted());
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, BackgroundPushOffOnlyLogsTheInterruption) {
  camera->setFps(10);
  Start();
  camera->captureSession()->interrupt(platform::media::kCaptureInterruptionVideoDeviceInUseByAnotherClient);
  // Background push was not turned on, so the camera does not enter its interrupted state.
  EXPECT_FALSE(camera->interrupted());
  // Moves the clock directly, because Run would wait for a device frame at each step.
  clock->AdvanceBy(std::chrono::milliseconds(500));  // the camera is away: nothing to send
  camera->frameQueue()->Sync([] {});
  EXPECT_TRUE(sink.Frames().empty());
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, RuntimeErrorsRestartTheSessionOnceForFatalOnes) {
  camera->setFps(10);
  Start();
  // Baseline taken after the normal start, so the sums below count restarts only.
  const int startsBefore = front->starts;
  // Media services reset: restarted every time.
  for (int i = 1; i <= 2; ++i) {
    camera->captureSession()->reportRuntimeError(platform::media::kCaptureErrorMediaServicesWereReset, "reset");
    ASSERT_TRUE(WaitFor([&] { return front->starts == startsBefore + i; }));
  }
  // Fatal errors while the restart keeps failing: one attempt, then no more.
  front->failStart = true;
  camera->captureSession()->reportRuntimeError(-11800, "unknown");
  ASSERT_TRUE(WaitFor([&] { return camera->hasRetriedOnFatalError(); }));
  // Two restarts after resets plus one failed attempt, which the device counts too.
  ASSERT_TRUE(WaitFor([&] { return front->starts == startsBefore + 3; }));
  camera->captureSession()->reportRuntimeError(-11800, "unknown");
  // The second report is handled in order on the capture-session queue; a stop queued after it
  // runs only once it has been.
  std::atomic<bool> drained{false};
  // Two hops: the outer block runs behind the handler of the report, and the inner one behind
  // whatever that handler queued in turn. A further restart would have been counted by then.
  MCloudRTCDispatcher::dispatchAsyncOnType(MCloudRTCDispatcherTypeCaptureSession, [&] {
    MCloudRTCDispatcher::dispatchAsyncOnType(MCloudRTCDispatcherTypeCaptureSession, [&] { drained = true; });
  });
  ASSERT_TRUE(WaitFor([&] { return drained.load(); }));
  EXPECT_EQ(front->starts, startsBefore + 3);
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, NoCameraFailsTheStartAndAllowsARetry) {
  front->setRefusesLock(true);
  std::optional<std::string> error;
  std::atomic<bool> done{false};
  camera->startCaptureWithDevice(front, k720f, 15, [&](const std::optional<std::string>& e) {
    // Written before done is set. The atomic store and load order the two threads, so the test can
    // read error once it sees done.
    error = e;
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  EXPECT_TRUE(error);
  // The failed start must take back the intention to run, or the Start below would have nothing to
  // do.
  EXPECT_FALSE(camera->willBeRunning());
  front->setRefusesLock(false);
  Start();
}

TEST_F(MirelRtcRTCCameraVideoCapturerTest, FocusPointGoesToTheCurrentDevice) {
  // The camera has no current device until it has started, so there would be nothing to focus.
  Start();
  camera->setCameraFocusPoint({0.25, 0.75});
  // The point arrives unchanged, with no turning or mirroring.
  EXPECT_EQ(front->focusPointOfInterest(), (platform::media::CapturePoint{0.25, 0.75}));
  EXPECT_EQ(front->focusMode(), platform::media::CaptureFocusMode::kAutoFocus);
}

}  // namespace
