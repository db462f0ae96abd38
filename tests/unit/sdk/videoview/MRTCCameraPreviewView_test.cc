#include "sdk/MirelRtcRoom/videoview/MRTCCameraPreviewView.h"

#include <gtest/gtest.h>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/memory_canvas.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelFormat;
using platform::ui::Color;

// Left half red, right half blue (BT.601 video range).
std::shared_ptr<RtcVideoFrame> SplitFrame(uint64_t rotation = 0) {
  auto pixels = PixelBuffer::Create(PixelFormat::kNV12, 32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels->planeData(0)[y * pixels->planeStride(0) + x] = x < 16 ? 81 : 41;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* uv = pixels->planeData(1) + y * pixels->planeStride(1) + 2 * x;
      uv[0] = x < 8 ? 90 : 240;
      uv[1] = x < 8 ? 240 : 110;
    }
  auto frame = RtcVideoFrame::frameWithPixelBuffer(pixels, platform::media::MediaTime::Make(1, 30));
  frame->setRotation(rotation);
  return frame;
}

bool IsRed(Color c) { return c.r > 200 && c.g < 40 && c.b < 40; }
bool IsBlue(Color c) { return c.b > 200 && c.r < 40 && c.g < 40; }

Color PixelAt(const std::shared_ptr<MRTCCameraPreviewView>& view, int x, int y) {
  platform::dispatch::RunLoop::runPending();  // transform updates run on the main queue
  platform::ui::MemoryCanvas canvas(40, 40);
  canvas.clear(Color::black());
  view->layoutIfNeeded();
  view->render(canvas, {0, 0});
  return canvas.pixel(x, y);
}

class MRTCCameraPreviewViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = RTCLocalVideoView::initWithDelegate()->videoView();
    view->setFrame({0, 0, 40, 40});
    view->setVideoGravity(MRTCCameraPreviewView::kResizeAspectFill);
  }
  std::shared_ptr<MRTCCameraPreviewView> view;
};

TEST_F(MRTCCameraPreviewViewTest, FrontCameraIsMirroredAndBackCameraIsNot) {
  EXPECT_TRUE(view->cameraFace());
  view->inputVideoFrame(SplitFrame());
  EXPECT_TRUE(IsBlue(PixelAt(view, 5, 20)));  // mirrored: red on the right
  view->setCameraFace(false);
  view->inputVideoFrame(SplitFrame());
  EXPECT_TRUE(IsRed(PixelAt(view, 5, 20)));
}

TEST_F(MRTCCameraPreviewViewTest, RotationNinetyTurnsTheLayer) {
  view->setCameraFace(false);
  view->inputVideoFrame(SplitFrame(90));
  EXPECT_EQ(view->displayLayer()->rotation(), 90u);
  EXPECT_TRUE(IsRed(PixelAt(view, 20, 5)));   // the left half is on top now
  EXPECT_TRUE(IsBlue(PixelAt(view, 20, 35)));
}

TEST_F(MRTCCameraPreviewViewTest, DisabledPreviewDropsFramesUntilEnabledAgain) {
  view->setEnabled(false);
  view->inputVideoFrame(SplitFrame());
  EXPECT_EQ(view->displayLayer()->buffer(), nullptr);
  EXPECT_EQ(PixelAt(view, 20, 20), Color::black());
  view->setEnabled(true);
  view->inputVideoFrame(SplitFrame());
  EXPECT_NE(PixelAt(view, 20, 20), Color::black());
}

TEST_F(MRTCCameraPreviewViewTest, FailedLayerIsFlushedAndThenShowsTheFrame) {
  auto layer = view->displayLayer();
  layer->setStatus(RTCSampleBufferDisplayLayer::Status::kFailed);
  view->inputVideoFrame(SplitFrame());
  EXPECT_EQ(layer->flushCount(), 1u);
  EXPECT_EQ(layer->status(), RTCSampleBufferDisplayLayer::Status::kRendering);
  EXPECT_NE(layer->currentPixelBuffer(), nullptr);
}

TEST_F(MRTCCameraPreviewViewTest, NotReadyLayerKeepsTheBufferForSnapshotsOnly) {
  auto layer = view->displayLayer();
  layer->setReadyForMoreMediaData(false);
  EXPECT_EQ(layer->snapshot(), nullptr);
  view->inputVideoFrame(SplitFrame());
  EXPECT_EQ(layer->currentPixelBuffer(), nullptr);
  auto image = layer->snapshot();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(IsRed(image->pixel(2, 2)));
  std::shared_ptr<PixelBuffer> copy;
  int code = -1;
  view->snapshot([&](std::shared_ptr<PixelBuffer> p, int c) { copy = p; code = c; });
  EXPECT_EQ(code, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, layer->buffer()->pixelBuffer);  // a copy, not the live buffer
}

}  // namespace
