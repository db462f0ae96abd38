#include <gtest/gtest.h>

#include "platform/ui/gl_video_renderer.h"
#include "platform/ui/view.h"

namespace platform::ui {
namespace {

TEST(GlVideoQuadExtent, ContentModesCropFitOrStretch) {
  struct Case {
    int mode;
    double viewW, viewH, frameW, frameH, x, y;
  } cases[] = {
      {kScaleAspectFill, 100, 100, 640, 360, 640.0 / 360, 1},  // wider than the view: cut at the sides
      {kScaleAspectFit, 100, 100, 640, 360, 1, 360.0 / 640},   // bars above and below
      {kScaleAspectFill, 100, 100, 360, 640, 1, 640.0 / 360},
      {kScaleAspectFit, 100, 100, 360, 640, 360.0 / 640, 1},
      {kScaleToFill, 100, 100, 640, 360, 1, 1},
      {kScaleAspectFill, 320, 180, 640, 360, 1, 1},  // same aspect
      {kScaleAspectFill, 0, 100, 640, 360, 1, 1},    // no size yet
  };
  for (const auto& c : cases) {
    const GlQuadExtent e = GlVideoQuadExtent(c.mode, c.viewW, c.viewH, c.frameW, c.frameH);
    EXPECT_NEAR(e.x, c.x, 1e-9) << c.mode << " " << c.frameW << "x" << c.frameH;
    EXPECT_NEAR(e.y, c.y, 1e-9) << c.mode << " " << c.frameW << "x" << c.frameH;
  }
}

}  // namespace
}  // namespace platform::ui
