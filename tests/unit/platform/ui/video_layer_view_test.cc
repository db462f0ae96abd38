/*
 * Renders a VideoLayerView that holds synthetic two-colour frames into a canvas in memory, then
 * samples single pixels. A frame is enqueued first, content mode or transform is set on the view,
 * and render draws the result at the origin it is given. Converted colours are compared with a
 * tolerance, while pixels the picture must not touch have to equal the cleared background exactly.
 */
#include "platform/ui/video_layer_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/memory_canvas.h"

namespace platform::ui {
namespace {

// BT.601 video-range YUV of a few colours, and the RGB they decode to.
struct YuvColor {
  uint8_t y, u, v;
  Color rgb;
};
constexpr YuvColor kRed{81, 90, 240, Color::rgb(255, 0, 0)};
constexpr YuvColor kGreen{145, 54, 34, Color::rgb(0, 255, 0)};
constexpr YuvColor kBlue{41, 240, 110, Color::rgb(0, 0, 255)};
constexpr YuvColor kWhite{235, 128, 128, Color::rgb(255, 255, 255)};

// Allows 8 steps per channel for rounding in the YUV conversion and for scaling. Alpha is not
// compared.
void ExpectNear(Color actual, Color expected, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_LE(std::abs(actual.r - expected.r), 8) << int(actual.r) << "," << int(actual.g) << "," << int(actual.b);
  EXPECT_LE(std::abs(actual.g - expected.g), 8) << int(actual.r) << "," << int(actual.g) << "," << int(actual.b);
  EXPECT_LE(std::abs(actual.b - expected.b), 8) << int(actual.r) << "," << int(actual.g) << "," << int(actual.b);
}

// A frame whose left half is `left` and right half `right` (top and bottom alike).
std::shared_ptr<media::PixelBuffer> SplitFrame(media::PixelFormat format, int w, int h,
                                               YuvColor left, YuvColor right) {
  auto buffer = media::PixelBuffer::Create(format, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) buffer->planeData(0)[y * buffer->planeStride(0) + x] = x < w / 2 ? left.y : right.y;
  // Chroma has one sample per 2x2 block, and the loop bounds round up as the plane sizes do.
  for (int y = 0; y < (h + 1) / 2; ++y) {
    for (int x = 0; x < (w + 1) / 2; ++x) {
      // Chroma column x covers luma columns 2x and 2x + 1, so w / 4 here matches w / 2 above: with
      // w = 64 the seam is at 16 of 32 and at 32 of 64. Keep w a multiple of 4; with w = 6 the two
      // seams would fall apart, at luma columns 2 and 3.
      const YuvColor& c = x < w / 4 ? left : right;
      if (format == media::PixelFormat::kNV12) {
        // NV12 interleaves both chroma values in plane 1, hence the doubled column. I420 gives
        // them a plane each, with its own stride.
        buffer->planeData(1)[y * buffer->planeStride(1) + 2 * x] = c.u;
        buffer->planeData(1)[y * buffer->planeStride(1) + 2 * x + 1] = c.v;
      } else {
        buffer->planeData(1)[y * buffer->planeStride(1) + x] = c.u;
        buffer->planeData(2)[y * buffer->planeStride(2) + x] = c.v;
      }
    }
  }
  return buffer;
}

class VideoLayerViewTest : public ::testing::TestWithParam<media::PixelFormat> {};

TEST_P(VideoLayerViewTest, DrawsTheFrameColoursIntoTheViewPixels) {
  // The view covers x 10 to 89 and y 20 to 59. It is 2:1 like the frame, so the picture fills it
  // without bars or cropping and the seam falls at x = 50.
  auto view = std::make_shared<VideoLayerView>(Rect{10, 20, 80, 40});
  view->enqueue(SplitFrame(GetParam(), 64, 32, kRed, kGreen));
  MemoryCanvas canvas(100, 100);
  canvas.clear(Color::black());
  view->render(canvas, view->frame().origin);
  ExpectNear(canvas.pixel(20, 40), kRed.rgb, "left half");
  ExpectNear(canvas.pixel(80, 40), kGreen.rgb, "right half");
  EXPECT_EQ(canvas.pixel(5, 40), Color::black());   // outside the view
  EXPECT_EQ(canvas.pixel(50, 70), Color::black());  // below it
}

INSTANTIATE_TEST_SUITE_P(VideoLayerViewFormats, VideoLayerViewTest,
                         ::testing::Values(media::PixelFormat::kNV12, media::PixelFormat::kI420));

TEST(VideoLayerView, AspectFitLeavesBarsAndAspectFillCrops) {
  // A 2:1 frame in a square view.
  auto frame = SplitFrame(media::PixelFormat::kNV12, 64, 32, kBlue, kWhite);
  auto view = std::make_shared<VideoLayerView>(Rect{0, 0, 60, 60});
  view->enqueue(frame);
  view->setContentMode(kScaleAspectFit);
  // Fit takes the smaller scale, 60 / 64, which leaves 15 empty rows above and below. Row 5 is
  // therefore bar and row 30 is picture.
  MemoryCanvas fit(60, 60);
  fit.clear(Color::black());
  view->render(fit, {0, 0});
  EXPECT_EQ(fit.pixel(30, 5), Color::black());  // bar above the 60x30 picture
  ExpectNear(fit.pixel(10, 30), kBlue.rgb, "fit left");
  ExpectNear(fit.pixel(50, 30), kWhite.rgb, "fit right");

  view->setContentMode(kScaleAspectFill);
  // Fill takes the larger scale, 60 / 32, so 30 columns hang over at either side and row 2, which
  // was bar before, now shows picture.
  MemoryCanvas fill(60, 60);
  fill.clear(Color::black());
  view->render(fill, {0, 0});
  ExpectNear(fill.pixel(30, 2), kWhite.rgb, "fill covers the top");  // 120x60 centred: x 30 is the seam
  ExpectNear(fill.pixel(5, 30), kBlue.rgb, "fill left");
  EXPECT_EQ(fill.pixel(59, 59).a, 255);
}

TEST(VideoLayerView, RotationAndMirroringTurnThePicture) {
  auto view = std::make_shared<VideoLayerView>(Rect{0, 0, 40, 40});
  // Frame and view are both square, so a quarter turn brings in no bars or cropping that would
  // shift the sample points.
  view->enqueue(SplitFrame(media::PixelFormat::kNV12, 32, 32, kRed, kBlue));
  struct Case {
    // Clockwise degrees: 90 carries the left edge to the top, 270 to the bottom.
    int rotation;
    // With 90 degrees, mirroring first moves red to the right and the turn then takes it to the
    // bottom, y = 35. The opposite order would leave it at the top, y = 5.
    bool mirrored;
    Point red;  // where the red (left) half lands
  } cases[] = {
      {0, false, {5, 20}}, {90, false, {20, 5}}, {180, false, {35, 20}}, {270, false, {20, 35}},
      {0, true, {35, 20}},
      {90, true, {20, 35}},  // mirrored first, then turned
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    view->setTransform(c.rotation, c.mirrored);
    MemoryCanvas canvas(40, 40);
    view->render(canvas, {0, 0});
    ExpectNear(canvas.pixel(static_cast<int>(c.red.x), static_cast<int>(c.red.y)), kRed.rgb, "red");
  }
}

TEST(VideoLayerView, ConvertsOncePerNewFrameAndFlushShowsNothing) {
  auto view = std::make_shared<VideoLayerView>(Rect{0, 0, 16, 16});
  view->enqueue(SplitFrame(media::PixelFormat::kI420, 16, 16, kRed, kRed));
  MemoryCanvas canvas(16, 16);
  view->render(canvas, {0, 0});
  view->render(canvas, {0, 0});
  // The second render has to reuse the image converted by the first, as no frame came in between.
  EXPECT_EQ(view->convertedFrames(), 1u);
  view->flush();
  MemoryCanvas empty(16, 16);
  empty.clear(Color::black());
  view->render(empty, {0, 0});
  // After a flush, render must leave the canvas as it was, so the black from clear is still there.
  EXPECT_EQ(empty.pixel(8, 8), Color::black());
  EXPECT_EQ(view->currentImage(), nullptr);
}

}  // namespace
}  // namespace platform::ui
