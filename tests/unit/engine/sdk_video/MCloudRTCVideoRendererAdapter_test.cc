/*
 * Tests how a renderer adapter turns frame arrivals and monitor ticks into first-frame, stall,
 * pause and period reports, and how tracks own such adapters. The fixture replaces the clock with
 * a counter and calls `CheckPlayPause` itself, so gaps can be placed to the millisecond. Frames
 * enter through `OnFrame`, reach the renderer, and leave their time behind for the next tick to
 * judge. The track tests use the real clock and monitor queues instead, to cover replacing a
 * delegate, removal during a report, and renderers changing under load.
 */
#include "engine/sdk/video/MCloudRTCVideoRendererAdapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/video/MCloudRTCVideoTrack.h"

namespace {

// Writes each report as a short text, so that one vector comparison checks kind, order and
// arguments together.
class RecordingDelegate : public RTCReceivedVideoStatsDelegate {
 public:
  void onFirstFrameReceived(int64_t userId, int32_t w, int32_t h) override {
    events.push_back("first " + std::to_string(userId) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void onVideoPauseStart(int64_t) override { events.push_back("pause"); }
  void onVideoPauseStop(int64_t) override { events.push_back("resume"); }
  void onJitterBufferStart(int64_t) override { events.push_back("stall"); }
  void onJitterBufferEnd(int64_t, int64_t duration) override { events.push_back("end " + std::to_string(duration)); }
  std::optional<bool> onPeriodRenderStatis(int64_t count) override {
    events.push_back("period " + std::to_string(count));
    return true;
  }
  std::vector<std::string> events;
};

class SizeRenderer : public MCloudRTCVideoRenderer {
 public:
  void setSize(int w, int h) override { sizes.push_back(std::to_string(w) + "x" + std::to_string(h)); }
  void renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>&) override { ++frames; }
  std::vector<std::string> sizes;
  int frames = 0;
};

// Frames and monitor runs on the test's clock: the monitor ticks every 30 ms.
class VideoRendererAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The adapter reads time through this lambda, so for it time passes only when a test changes
    // `now_`.
    adapter_ = MCloudRTCVideoRendererAdapter::initWithNativeRenderer(renderer_, [this] { return now_; }, false);
    adapter_->setReceivedVideoStatsDelegate(delegate_, 77);
  }
  // The trial string outlasts the test that sets it; clearing it keeps player mode out of the next
  // one.
  void TearDown() override { webrtc::field_trial::InitFieldTrialsFromString(""); }
  void Frame(webrtc::VideoRotation rotation = webrtc::kVideoRotation_0) {
    webrtc::VideoFrame f;
    f.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, 640, 480);
    f.rotation = rotation;
    adapter_->nativeVideoRenderer()->OnFrame(f);
  }
  // Runs time forward to `until`, with a frame every `frame_ms` when it is not 0.
  void Run(int64_t until, int64_t frame_ms) {
    while (now_ < until) {
      // Moves one millisecond at a time, so no frame or tick is skipped. If both fall on the same
      // millisecond, the frame goes first and the tick sees a gap of 0.
      ++now_;
      if (frame_ms && (now_ - start_) % frame_ms == 0) Frame();
      // Ticks are counted from 1000, frames from `start_`, so a test can shift the frames without
      // moving the ticks.
      if ((now_ - 1000) % 30 == 0) adapter_->nativeVideoRenderer()->CheckPlayPause();
    }
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    // Period counts are dropped, since they come at their own pace and would break up the expected
    // sequences.
    for (const auto& e : delegate_->events)
      if (e.rfind("period", 0) != 0) out.push_back(e);
    return out;
  }

  int64_t now_ = 1000;
  int64_t start_ = 1000;
  std::shared_ptr<SizeRenderer> renderer_ = std::make_shared<SizeRenderer>();
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  // Declared last, so it is destroyed first, while the clock value its lambda reads still exists.
  std::shared_ptr<MCloudRTCVideoRendererAdapter> adapter_;
};

TEST_F(VideoRendererAdapterTest, NothingIsReportedWithoutFrames) {
  // Over 130 ticks pass with no frame: time without a frame counts as a stall or pause only once a
  // first frame has come.
  Run(5000, 0);
  EXPECT_TRUE(delegate_->events.empty());
}

TEST_F(VideoRendererAdapterTest, RotatedFirstFrameReportsTheDisplayedSize) {
  Frame(webrtc::kVideoRotation_90);
  // A turn by 90 degrees swaps the 640x480 buffer to 480x640, for the delegate and the renderer
  // alike.
  EXPECT_EQ(Events(), (std::vector<std::string>{"first 77 480x640"}));
  EXPECT_EQ(renderer_->sizes, (std::vector<std::string>{"480x640"}));
  EXPECT_EQ(renderer_->frames, 1);
}

TEST_F(VideoRendererAdapterTest, SteadyFramesGiveOnlyPeriodCounts) {
  // Gives 63 frames, at 1033, 1066 and so on up to 3079; the first period report must hold 60 to
  // 62 of them.
  Run(3100, 33);
  EXPECT_EQ(Events(), (std::vector<std::string>{"first 77 640x480"}));
  ASSERT_FALSE(delegate_->events.empty());
  const auto& period = delegate_->events[1];
  EXPECT_EQ(period.rfind("period ", 0), 0u);
  // "period " is seven characters long, so the number starts at index 7.
  const int count = std::stoi(period.substr(7));
  EXPECT_GE(count, 60);
  EXPECT_LE(count, 62);
}

TEST_F(VideoRendererAdapterTest, GapOpensStallThenPauseAndClosesBoth) {
  Run(1990, 33);  // last frame at 1990
  const int64_t last = now_;
  // The clock jumps to the end of the gap, and the loop sets it back to `t` for each tick. The
  // tick at 2590 is exactly 600 ms after the last frame; the one at 2620, 630 ms after it, is the
  // first beyond that limit.
  now_ = last + 700;  // no frames, ticks every 30 ms through the gap
  for (int64_t t = last + 1; t <= last + 699; ++t) {
    if ((t - 1000) % 30 == 0) {
      const int64_t keep = now_;
      now_ = t;
      adapter_->nativeVideoRenderer()->CheckPlayPause();
      now_ = keep;
    }
  }
  // `Run` adds one before it looks, so its first step is last + 700, where `start_` + 33 makes a
  // frame due.
  now_ = last + 699;
  start_ = last + 700 - 33;  // frames resume at last + 700, then every 33 ms
  Run(last + 900, 33);
  // The pause opens inside the stall and closes before it. The 700 is the distance between the
  // frames at 1990 and 2690, not the time at which the end was noticed.
  EXPECT_EQ(Events(), (std::vector<std::string>{"first 77 640x480", "stall", "pause", "resume", "end 700"}));
}

TEST_F(VideoRendererAdapterTest, ExactlySixHundredMsDoesNotChangeThePause) {
  now_ += 5;
  Frame();
  now_ += 600;
  // The pause needs more than 600 ms without a frame, so at exactly 600 only the stall is open.
  adapter_->nativeVideoRenderer()->CheckPlayPause();
  EXPECT_EQ(Events(), (std::vector<std::string>{"first 77 640x480", "stall"}));
}

TEST_F(VideoRendererAdapterTest, AFrameInTheCreationsOwnMillisecondIsSeenByTheMonitor) {
  // The clock still reads 1000, as it did when the adapter was made. A frame time equal to the
  // creation time must not be taken for "no frame yet".
  Frame();
  now_ += 250;
  adapter_->nativeVideoRenderer()->CheckPlayPause();
  EXPECT_EQ(Events(), (std::vector<std::string>{"first 77 640x480", "stall"}));
}

TEST_F(VideoRendererAdapterTest, PlayerModeFramePathClosesTheStallWithTheGap) {
  // `SetUp` has already built the adapter, so the mode has to be looked up later than
  // construction. No tick runs in this test: both stall reports come from `OnFrame`.
  webrtc::field_trial::InitFieldTrialsFromString("MRTC.Instance.Player/Enabled/");
  Frame();
  now_ += 33;
  Frame();
  now_ += 250;
  Frame();  // opens with 250
  now_ += 33;
  Frame();  // closes
  // The duration is the 250 ms gap that opened the stall, without the 33 ms until the closing
  // frame.
  EXPECT_EQ(Events(), (std::vector<std::string>{"first 77 640x480", "stall", "end 250"}));
}

TEST(MCloudRTCVideoTrackRenderers, ARendererAddedTwiceKeepsOneAdapterAndTakesTheNewDelegate) {
  MCloudRTCVideoTrack track("video0", nullptr);
  auto renderer = std::make_shared<SizeRenderer>();
  auto first = std::make_shared<RecordingDelegate>();
  auto second = std::make_shared<RecordingDelegate>();
  track.addRendererWithDelegate(renderer, first, 1);
  // The same renderer again replaces both delegate and user id, hence "first 2" below; a second
  // adapter would have drawn the frame twice.
  track.addRendererWithDelegate(renderer, second, 2);
  webrtc::VideoFrame f;
  f.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, 64, 48);
  track.OnFrame(f);
  EXPECT_EQ(renderer->frames, 1);
  EXPECT_TRUE(first->events.empty());
  EXPECT_EQ(second->events, (std::vector<std::string>{"first 2 64x48"}));
  track.removeRenderer(renderer);
  track.OnFrame(f);
  EXPECT_EQ(renderer->frames, 1);
}

// Blocks the monitor inside its report until the test has let go of the adapter, so that the
// run holds the last reference.
class BlockingDelegate : public RTCReceivedVideoStatsDelegate {
 public:
  void onFirstFrameReceived(int64_t, int32_t, int32_t) override {}
  void onVideoPauseStart(int64_t) override {}
  void onVideoPauseStop(int64_t) override {}
  void onJitterBufferStart(int64_t) override {
    std::unique_lock<std::mutex> lock(mutex);
    in_tick = true;
    cv.notify_all();
    // Waiting gives up the mutex, so the test can lock it to read `in_tick` and set `released`.
    // Since `released` stays true, a later stall report passes straight through.
    cv.wait(lock, [&] { return released; });
  }
  void onJitterBufferEnd(int64_t, int64_t) override {}
  std::mutex mutex;
  std::condition_variable cv;
  bool in_tick = false, released = false;
};

TEST(MCloudRTCVideoTrackRenderers, RemovedWhileItsMonitorRunsTheAdapterEndsOnItsOwnQueue) {
  auto track = std::make_shared<MCloudRTCVideoTrack>("video0", nullptr);
  auto renderer = std::make_shared<SizeRenderer>();
  auto delegate = std::make_shared<BlockingDelegate>();
  track->addRendererWithDelegate(renderer, delegate, 5);
  webrtc::VideoFrame f;
  f.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, 64, 48);
  track->OnFrame(f);  // the monitor opens a stall 200 ms later
  {
    // Nothing may be removed until the monitor is known to be inside its report; otherwise the
    // removal would not meet a running tick.
    std::unique_lock<std::mutex> lock(delegate->mutex);
    ASSERT_TRUE(delegate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return delegate->in_tick; }));
  }
  track->removeRenderer(renderer);  // the monitor run now holds the last reference
  {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    // Set under the mutex, so that the waiting monitor cannot miss it between its check and its
    // sleep.
    delegate->released = true;
  }
  delegate->cv.notify_all();
  // The adapter goes when the run ends; the renderer is let go with it.
  std::weak_ptr<SizeRenderer> weak = renderer;
  // With the test's own reference gone, the weak pointer expires only once the adapter has let go
  // of the renderer.
  renderer.reset();
  // Polls for about a second at least before giving up, as the run ends on another thread.
  for (int i = 0; i < 500 && !weak.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(weak.expired());
}

// Reports from many monitor queues at once.
class CountingDelegate : public RTCReceivedVideoStatsDelegate {
 public:
  void onFirstFrameReceived(int64_t, int32_t, int32_t) override { ++events; }
  void onVideoPauseStart(int64_t) override { ++events; }
  void onVideoPauseStop(int64_t) override { ++events; }
  void onJitterBufferStart(int64_t) override { ++events; }
  void onJitterBufferEnd(int64_t, int64_t) override { ++events; }
  // Atomic because several adapters share this delegate and report from different threads.
  std::atomic<int> events{0};
};

TEST(MCloudRTCVideoTrackRenderers, RenderersComeAndGoWhileFramesAndMonitorsRun) {
  auto track = std::make_shared<MCloudRTCVideoTrack>("video0", nullptr);
  auto delegate = std::make_shared<CountingDelegate>();
  std::atomic<bool> done{false};
  std::thread frames([&] {
    webrtc::VideoFrame f;
    f.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, 32, 32);
    while (!done) {
      track->OnFrame(f);
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
  });
  std::vector<std::shared_ptr<SizeRenderer>> renderers;
  for (int i = 0; i < 60; ++i) {
    auto r = std::make_shared<SizeRenderer>();
    // Odd rounds share the counting delegate and even rounds pass an empty one, so adapters with
    // and without a listener run side by side.
    track->addRendererWithDelegate(r, i % 2 ? std::weak_ptr<RTCReceivedVideoStatsDelegate>(delegate)
                                            : std::weak_ptr<RTCReceivedVideoStatsDelegate>(), i);
    renderers.push_back(r);
    // At most four renderers stay after each round, with the oldest removed first.
    if (renderers.size() > 4) {
      track->removeRenderer(renderers.front());
      renderers.erase(renderers.begin());
    }
    // Pauses of 0, 9, 18, 27 and 36 ms move the changes around against the 7 ms frame interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 5 * 9));
  }
  // The last renderers go while frames are still being delivered, so removal and `OnFrame` overlap
  // to the end.
  for (auto& r : renderers) track->removeRenderer(r);
  done = true;
  // The thread uses `track` by reference, so it must finish before the reset.
  frames.join();
  track.reset();
  // How many reports arrive depends on scheduling, so only their presence is checked.
  EXPECT_GT(delegate->events.load(), 0);
}

}  // namespace
