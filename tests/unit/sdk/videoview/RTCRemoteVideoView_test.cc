/*
 * Drives a remote video view with no screen and no network: frames are made in memory, handed to
 * the view's renderer and drawn by an explicit tick, and recording delegates collect what the view
 * reports. The clock is a field of the fixture, so a gap between two frames is an exact number and
 * not real time. The run loop and a second thread come in where a test is about deliveries on the
 * main queue or frames from a decoder. Super resolution is tried without a plug-in and with a fake
 * one from the shared extension registry.
 */
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/display_link.h"
#include "platform/ui/memory_canvas.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelFormat;

// Takes the time stamp in milliseconds and stores nanoseconds, so tsMs 3 becomes 3000000. The
// picture is one flat colour whose first value, 81, fills plane 0; the enlargement test reads it
// back there.
std::shared_ptr<MCloudRTCVideoFrame> Frame(PixelFormat format, int w, int h, int64_t tsMs) {
  auto pixels = PixelBuffer::Create(format, w, h);
  pixels->Fill(81, 90, 240);
  auto frame = std::make_shared<MCloudRTCVideoFrame>();
  frame->buffer = std::make_shared<MCloudRTCCVPixelBuffer>(pixels);
  frame->timeStampNs = tsMs * 1000000;
  return frame;
}

// Records the callbacks in the order they come. The two flags answer the implements queries, so
// one type can play a delegate with or without the optional methods.
struct Listener : RTCRemoteVideoViewDelegate {
  explicit Listener(bool stuck, bool sr) : stuck_(stuck), sr_(sr) {}
  void remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView&, double w, double h) override {
    sizes.push_back({w, h});
  }
  void remoteVideoViewVideoRenderStuck(RTCRemoteVideoView&, int64_t gap) override { stalls.push_back(gap); }
  bool implementsVideoRenderStuck() const override { return stuck_; }
  void remoteVideoViewSuperResolutionEnabled(RTCRemoteVideoView&, bool enabled, int reason) override {
    // Holds for every report, also for the one with reason 0 that goes with an enlarged frame, so
    // the tests tell the outcomes apart by the reason alone.
    EXPECT_FALSE(enabled);
    srReasons.push_back(reason);
  }
  bool implementsSuperResolutionEnabled() const override { return sr_; }

  bool stuck_, sr_;
  std::vector<platform::ui::Size> sizes;
  std::vector<int64_t> stalls;
  std::vector<int> srReasons;
};

struct RenderSink : RTCRemoteVideoRenderDelegate {
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView&, const std::shared_ptr<RtcVideoFrame>& f) override {
    frames.push_back(f);
  }
  std::vector<std::shared_ptr<RtcVideoFrame>> frames;
};

// Frames reach the render view on a decoder thread; a display-link tick draws them.
void Show(RTCRemoteVideoView& view, const std::shared_ptr<MCloudRTCVideoFrame>& frame) {
  // Both steps run on the calling thread, so a test can check the drawn frame and the stall list
  // in its next statement without running the main queue.
  view.renderer()->renderFrame(frame);
  view.renderView()->displayTick();
}

class RTCRemoteVideoViewTest : public ::testing::Test {
 protected:
  std::shared_ptr<RTCRemoteVideoView> make(std::shared_ptr<Listener> l) {
    auto view = RTCRemoteVideoView::initWithDelegate(l);
    // The lambda reads now at each call, so a test moves the clock by changing the field. It holds
    // the fixture's this pointer, so the view must not be used after the fixture is gone.
    view->setTimeSource([this] { return now; });
    view->videoView()->setFrame({0, 0, 64, 48});
    return view;
  }
  uint64_t now = 1'700'000'000'000;
};

TEST_F(RTCRemoteVideoViewTest, StallIsReportedAboveTheThresholdNeverOnTheFirstFrame) {
  auto listener = std::make_shared<Listener>(true, false);
  auto view = make(listener);
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 1));
  // A gap of exactly 600 is still no stall, while the 601 further down is one: the limit is
  // strictly greater than 600. The gap is taken from this clock and not from the frames' own
  // stamps, which lie 1 ms apart.
  now += 600;
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 2));
  EXPECT_TRUE(listener->stalls.empty());
  now += 601;
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 3));
  EXPECT_EQ(listener->stalls, std::vector<int64_t>{601});
  // The same time stamp again is not drawn again.
  now += 5000;
  // Were this frame drawn, the 5000 ms since the last one would add a second entry.
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 3));
  EXPECT_EQ(listener->stalls.size(), 1u);
}

TEST_F(RTCRemoteVideoViewTest, ListenerWithoutStallMethodGetsNoReports) {
  auto listener = std::make_shared<Listener>(false, false);
  auto view = make(listener);
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 1));
  // Far beyond the 600 limit, so it is the false answer of implementsVideoRenderStuck that keeps
  // the list empty.
  now += 5000;
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 2));
  EXPECT_TRUE(listener->stalls.empty());
}

TEST_F(RTCRemoteVideoViewTest, OnlyBiPlanarFramesReachTheRenderDelegateInMilliseconds) {
  auto listener = std::make_shared<Listener>(false, false);
  auto view = make(listener);
  auto sink = std::make_shared<RenderSink>();
  view->setRenderDelegate(sink);
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 1234));
  Show(*view, Frame(PixelFormat::kI420, 16, 16, 1300));
  ASSERT_EQ(sink->frames.size(), 1u);
  // The input stamp was 1234000000 ns; the delegate gets the value 1234 on a timescale of 1000.
  EXPECT_EQ(sink->frames[0]->time().value, 1234);
  EXPECT_EQ(sink->frames[0]->time().timescale, 1000);
  // The planar frame was still drawn.
  EXPECT_EQ(view->renderView()->currentPixelBuffer()->format(), PixelFormat::kI420);
}

TEST_F(RTCRemoteVideoViewTest, NothingIsDrawnWhileTheViewHasNoSize) {
  auto listener = std::make_shared<Listener>(false, false);
  auto view = make(listener);
  view->videoView()->setFrame({});
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 1));
  EXPECT_EQ(view->renderView()->currentFrame(), nullptr);
  // The frame was not dropped while the size was missing. It stayed pending, so a plain tick draws
  // it now without another renderFrame.
  view->videoView()->setFrame({0, 0, 10, 10});
  view->renderView()->displayTick();
  EXPECT_NE(view->renderView()->currentFrame(), nullptr);
}

TEST_F(RTCRemoteVideoViewTest, SizeChangeReachesTheListenerOnTheMainQueue) {
  auto listener = std::make_shared<Listener>(false, false);
  auto view = make(listener);
  view->renderer()->setSize(320, 240);
  // setSize only queues the callback. Even for a caller on this thread nothing arrives until the
  // main queue runs.
  EXPECT_TRUE(listener->sizes.empty());
  platform::dispatch::RunLoop::runUntil([&] { return !listener->sizes.empty(); }, std::chrono::seconds(5));
  ASSERT_EQ(listener->sizes.size(), 1u);
  EXPECT_EQ(view->videoResolution(), (platform::ui::Size{320, 240}));
}

TEST_F(RTCRemoteVideoViewTest, DisplayLinkDrawsThePendingFrame) {
  auto view = make(std::make_shared<Listener>(false, false));
  view->renderer()->renderFrame(Frame(PixelFormat::kNV12, 16, 16, 1));
  // No displayTick is called here, so the frame can only appear if the render view is attached to
  // the shared display link.
  platform::ui::DisplayLink::shared().fire();
  EXPECT_NE(view->renderView()->currentFrame(), nullptr);
}

TEST_F(RTCRemoteVideoViewTest, FirstFrameIsDrawnWithoutWaitingForTheDisplayLink) {
  auto view = make(std::make_shared<Listener>(false, false));
  std::thread decoder([&] { view->renderer()->renderFrame(Frame(PixelFormat::kNV12, 16, 16, 1)); });
  // Joined before the queue runs, so the drawing comes from work the decoder thread left for the
  // main queue, with no tick involved.
  decoder.join();
  ASSERT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return view->renderView()->currentFrame() != nullptr; },
                                                    std::chrono::seconds(5)));
  // Later frames wait for the display link.
  auto second = Frame(PixelFormat::kNV12, 16, 16, 2);
  view->renderer()->renderFrame(second);
  platform::dispatch::RunLoop::runPending();
  // Compared by pointer: the view shows the very object it was given, so the first frame is told
  // apart from the second even though they look alike.
  EXPECT_NE(view->renderView()->currentFrame(), second);
  platform::ui::DisplayLink::shared().fire();
  EXPECT_EQ(view->renderView()->currentFrame(), second);
  // Unbound and bound to another track: its first frame is drawn at once again.
  view->renderer()->renderFrame(nullptr);
  auto third = Frame(PixelFormat::kNV12, 16, 16, 3);
  view->renderer()->renderFrame(third);
  platform::dispatch::RunLoop::runPending();
  EXPECT_EQ(view->renderView()->currentFrame(), third);
}

TEST_F(RTCRemoteVideoViewTest, FramesFromADecoderThreadWhileTheMainThreadDraws) {
  auto view = make(std::make_shared<Listener>(true, false));
  // The decoder sends 200 frames while this thread ticks, paints and runs the main queue. Nothing
  // is claimed about the frames in between; what must hold is that the last one sent is the one
  // shown at the end.
  std::atomic<bool> done{false};
  std::thread decoder([&] {
    for (int i = 1; i <= 200; ++i) {
      view->renderer()->renderFrame(Frame(PixelFormat::kNV12, 16, 16, i));
      // Four size changes, after frames 50, 100, 150 and 200, put callbacks on the main queue in
      // the middle of the drawing.
      if (i % 50 == 0) view->renderer()->setSize(16 + i, 16);
    }
    // Set after the last renderFrame, so the loop below cannot stop before all frames are handed
    // over.
    done = true;
  });
  platform::ui::MemoryCanvas canvas(64, 48);
  while (!done) {
    view->renderView()->displayTick();
    view->videoView()->render(canvas, {0, 0});
    platform::dispatch::RunLoop::runPending();
  }
  decoder.join();
  // The loop may end between the last renderFrame and the next tick, so one more tick draws frame
  // 200 if it is still pending.
  view->renderView()->displayTick();
  EXPECT_EQ(view->renderView()->currentFrame()->timeStampNs, 200 * 1000000LL);
}

TEST_F(RTCRemoteVideoViewTest, SuperResolutionWithoutPluginDrawsUnchangedAndReportsEveryFrame) {
  auto listener = std::make_shared<Listener>(false, true);
  auto view = make(listener);
  // Relies on nothing being registered under kRtcExtVideoSRManager in the shared registry; a
  // plug-in left there by another test would change the reasons.
  view->setEnableSR(true);
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 1));
  Show(*view, Frame(PixelFormat::kNV12, 16, 16, 2));
  EXPECT_EQ(listener->srReasons, (std::vector<int>{2, 2}));
  EXPECT_EQ(view->renderView()->currentFrame()->width(), 16);
}

// A plug-in that doubles the picture by repeating pixels.
struct FakeSR : MirelRtcVideoSRManager {
  // The first call makes creates 1, and 1 > 1 is false; the second makes it 2 and succeeds. A view
  // that did not try again after a failure would never enlarge.
  bool create() override { return ++creates > 1; }  // fails the first time
  float probeExpectedFpsForWidth(int, int, float) override { return expected; }
  std::optional<bool> videoSR(const std::shared_ptr<PixelBuffer>& src,
                              const std::shared_ptr<PixelBuffer>& dst) override {
    // The size of dst bounds the loops, and halving the coordinates finds the source: pixel (5, 3)
    // of dst comes from (2, 1) of src. So src must be at least half as large as dst in each plane.
    for (size_t p = 0; p < 3; ++p)
      for (int y = 0; y < dst->planeHeight(p); ++y)
        for (int x = 0; x < dst->planeWidth(p); ++x)
          dst->planeData(p)[y * dst->planeStride(p) + x] = src->planeData(p)[(y / 2) * src->planeStride(p) + x / 2];
    return true;
  }
  bool isSrEngineInited() override { return true; }
  int creates = 0;
  float expected = 0;
};

TEST_F(RTCRemoteVideoViewTest, SuperResolutionEnlargesAndKeepsEnlargedFramesFromTheRenderDelegate) {
  auto& registry = RTCExtensionRegistry::shared();
  auto plugin = std::make_shared<FakeSR>();
  // The factory returns the same object each time, so the test can steer the plug-in the view is
  // using through expected.
  registry.registerClass(kRtcExtVideoSRManager, [plugin] { return std::static_pointer_cast<RTCExtensionObject>(plugin); });
  auto listener = std::make_shared<Listener>(false, true);
  auto view = make(listener);
  // The view took its instance while it was made, so the registration can go at once. Doing it
  // before the first ASSERT leaves nothing behind for other tests if this one ends early.
  registry.unregisterClass(kRtcExtVideoSRManager);
  ASSERT_EQ(view->srRender(), plugin);
  auto sink = std::make_shared<RenderSink>();
  view->setRenderDelegate(sink);
  view->setEnableSR(true);

  Show(*view, Frame(PixelFormat::kNV12, 16, 8, 1));  // create fails: reason 2, unchanged
  EXPECT_FALSE(view->visInited());
  plugin->expected = 10;                               // below 15 fps: reason 1
  Show(*view, Frame(PixelFormat::kNV12, 16, 8, 2));
  plugin->expected = 30;
  Show(*view, Frame(PixelFormat::kNV12, 16, 8, 3));   // enlarged
  EXPECT_EQ(listener->srReasons, (std::vector<int>{2, 1, 0}));
  auto drawn = view->renderView()->currentFrame();
  // 16 x 8 doubled both ways is 32 x 16, and the new frame takes over the time stamp of the one it
  // was made from.
  EXPECT_EQ(drawn->width(), 32);
  EXPECT_EQ(drawn->height(), 16);
  EXPECT_EQ(drawn->timeStampNs, 3 * 1000000);
  EXPECT_EQ(drawn->buffer->pixelBuffer()->planeData(0)[0], 81);
  // Frames 1 and 2 were handed on, the enlarged one was not.
  EXPECT_EQ(sink->frames.size(), 2u);
}

}  // namespace
