/*
 * Follows pictures through the local media object to what can be seen: a bound remote track paints
 * into a canvas and disappears when unbound, and the local preview obeys its switches. A remote
 * frame enters at the track, leaves work on the main queue and is drawn by a display tick, so the
 * tests take these steps in that order before they look at the pixels.
 */
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

#include <gtest/gtest.h>

#include "engine/api/video/video_frame.h"
#include "engine/sdk/video/MCloudRTCVideoTrack.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/memory_canvas.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"

namespace {

struct SizeListener : RTCRemoteVideoViewDelegate {
  void remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView&, double w, double h) override { size = {w, h}; }
  platform::ui::Size size;
};

TEST(RTCVideoViewLocalMedia, BoundTrackDrawsIntoTheRemoteViewAndUnbindingClearsIt) {
  RTCVideoViewLocalMedia media;
  auto listener = std::make_shared<SizeListener>();
  auto view = RTCRemoteVideoView::initWithDelegate(listener);
  view->videoView()->setFrame({0, 0, 32, 32});
  // Made without a source; the test pushes the frames in by calling OnFrame itself.
  auto track = std::make_shared<MCloudRTCVideoTrack>("remote0", nullptr);
  media.bindTrack(track, view, 9, true, true);

  webrtc::VideoFrame frame;
  frame.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, 32, 32);
  frame.buffer->Fill(41, 240, 110);  // blue
  frame.timestamp_us = 1000;
  track->OnFrame(frame);
  // Lets the queued size callback through before the listener's size is checked.
  platform::dispatch::RunLoop::runPending();
  view->renderView()->displayTick();
  EXPECT_EQ(listener->size, (platform::ui::Size{32, 32}));
  platform::ui::MemoryCanvas canvas(32, 32);
  view->videoView()->render(canvas, {0, 0});
  // A limit and not an exact value, because the colour goes through a YUV to RGB conversion.
  EXPECT_GT(canvas.pixel(16, 16).b, 200);

  std::shared_ptr<platform::media::PixelBuffer> shot;
  // The callback has run by the time the call returns, as shot is read straight away.
  EXPECT_TRUE(media.snapshotRemoteView(view, [&](auto image) { shot = image; }));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->width(), 32);

  // Unbound: the last picture goes, and later frames of the track do not reach the view.
  media.unbindTrack(track, view, 9, true);
  // Already empty without a tick or a turn of the main queue: unbinding clears the picture itself.
  EXPECT_EQ(view->renderView()->currentFrame(), nullptr);
  EXPECT_EQ(view->renderView()->currentPixelBuffer(), nullptr);
  // A new stamp matters, since a repeated one would not be drawn in any case and the check would
  // prove nothing.
  frame.timestamp_us = 2000;
  track->OnFrame(frame);
  platform::dispatch::RunLoop::runPending();
  view->renderView()->displayTick();
  EXPECT_EQ(view->renderView()->currentFrame(), nullptr);
  platform::ui::MemoryCanvas after(32, 32);
  view->videoView()->render(after, {0, 0});
  EXPECT_LT(after.pixel(16, 16).b, 100);
}

TEST(RTCVideoViewLocalMedia, PreviewSwitchesAndSnapshots) {
  RTCVideoViewLocalMedia media;
  EXPECT_FALSE(media.hasPreview());
  EXPECT_FALSE(media.snapshotPreview([](auto) {}));
  auto local = RTCLocalVideoView::initWithDelegate();
  media.setLocalVideoView(local);
  EXPECT_TRUE(media.hasPreview());
  media.setPreviewEnabled(false);
  EXPECT_FALSE(local->videoView()->enabled());
  media.setPreviewCameraFace(false);
  EXPECT_FALSE(local->videoView()->displayLayer()->mirrored());
  bool called = false;
  // The result says that there is a preview to shoot. The image is still null, as no camera frame
  // has been shown yet.
  EXPECT_TRUE(media.snapshotPreview([&](auto image) { called = true; EXPECT_EQ(image, nullptr); }));
  EXPECT_TRUE(called);
  EXPECT_FALSE(media.hasCaptureController("video"));
}

}  // namespace
