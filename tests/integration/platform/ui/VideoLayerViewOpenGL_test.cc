// A video view in an SDL window under Xvfb draws its YUV picture through OpenGL (Mesa): the screen
// shows the picture's colours where they belong, turned and mirrored as asked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/media/screen_capture_x11.h"
#include "platform/ui/application.h"
#include "platform/ui/gl_video_renderer.h"
#include "platform/ui/screen.h"
#include "platform/ui/video_layer_view.h"
#include "platform/ui/view_controller.h"
#include "support/child_process.h"

namespace platform::ui {
namespace {

constexpr int kWidth = 320, kHeight = 240;

// Left half red, right half blue (full-range BT.601), as NV12 or I420.
std::shared_ptr<media::PixelBuffer> RedBlue(media::PixelFormat format) {
  auto p = media::PixelBuffer::Create(format, 64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) p->planeData(0)[y * p->planeStride(0) + x] = x < 32 ? 76 : 29;
  }
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t u = x < 16 ? 85 : 255, v = x < 16 ? 255 : 107;
      if (format == media::PixelFormat::kNV12) {
        p->planeData(1)[y * p->planeStride(1) + 2 * x] = u;
        p->planeData(1)[y * p->planeStride(1) + 2 * x + 1] = v;
      } else {
        p->planeData(1)[y * p->planeStride(1) + x] = u;
        p->planeData(2)[y * p->planeStride(2) + x] = v;
      }
    }
  }
  return p;
}

// 'r', 'b' or '?' for the screen around a point (the grab is NV12).
char ColourAt(const media::PixelBuffer& screen, int x, int y) {
  const uint8_t* uv = screen.planeData(1) + (y / 2) * screen.planeStride(1) + (x / 2) * 2;
  if (uv[1] > 200 && uv[0] < 128) return 'r';
  if (uv[0] > 200 && uv[1] < 160) return 'b';
  return '?';
}

class VideoLayerViewOpenGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
#if defined(__SANITIZE_ADDRESS__)
    // Mesa unloads its software driver when the context ends, and LeakSanitizer then takes what the
    // driver still holds for leaks: kept loaded, it holds them.
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
      if (dlopen(driver, RTLD_NOW | RTLD_NODELETE)) break;
    }
#endif
    xvfb_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
        "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp"});
    auto number = xvfb_->ReadLine();
    ASSERT_TRUE(number) << "Xvfb did not start";
    display_ = ":" + *number;
    setenv("DISPLAY", display_.c_str(), 1);
    Screen::setMainBounds({0, 0, double(kWidth), double(kHeight)});
    backend_ = MakeSdlBackend();
    ApplicationOptions options;
    options.width = kWidth;
    options.height = kHeight;
    std::string error;
    ASSERT_TRUE(backend_->start(options, &error)) << error;
    started_ = true;
  }
  void TearDown() override {
    if (started_) backend_->stop();
  }

  std::unique_ptr<testing_support::ChildProcess> xvfb_;
  std::string display_;
  std::unique_ptr<ApplicationBackend> backend_;
  bool started_ = false;
};

TEST_F(VideoLayerViewOpenGLTest, PicturesAreDrawnByOpenGLTurnedAndMirroredAsAsked) {
  auto window = std::make_shared<Window>(Rect{0, 0, double(kWidth), double(kHeight)});
  auto root = std::make_shared<ViewController>();
  auto video = std::make_shared<VideoLayerView>();
  video->setFrame({0, 0, double(kWidth), double(kHeight)});
  video->setContentMode(kScaleToFill);
  root->view()->addSubview(video);
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  // Colours at the middle of the left, right, top and bottom edges.
  struct Case {
    media::PixelFormat format;
    int rotation;
    bool mirrored;
    std::string expected;
  } cases[] = {
      {media::PixelFormat::kNV12, 0, false, "rb"},   {media::PixelFormat::kI420, 0, false, "rb"},
      {media::PixelFormat::kNV12, 0, true, "br"},    {media::PixelFormat::kNV12, 90, false, "rb:tb"},
      {media::PixelFormat::kI420, 270, false, "br:tb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rotation) + (c.mirrored ? " mirrored" : ""));
    video->enqueue(RedBlue(c.format));
    video->setTransform(c.rotation, c.mirrored);
    const uint64_t before = GlVideoRenderer::drawCount();
    backend_->drawFrame(*window);
    EXPECT_GT(GlVideoRenderer::drawCount(), before) << "not drawn by OpenGL";
    EXPECT_EQ(video->convertedFrames(), 0u);  // no conversion on the CPU
    media::X11ScreenCapture::Error error;
    auto capture = media::X11ScreenCapture::Open(display_, &error, nullptr);
    ASSERT_TRUE(capture);
    auto screen = capture->Grab();
    ASSERT_TRUE(screen);
    std::string seen;
    if (c.rotation % 180 == 0) {
      seen = {ColourAt(*screen, 20, kHeight / 2), ColourAt(*screen, kWidth - 20, kHeight / 2)};
    } else {
      // Sideways the picture's left and right become top and bottom.
      seen = {ColourAt(*screen, kWidth / 2, 20), ColourAt(*screen, kWidth / 2, kHeight - 20)};
      seen += ":tb";
    }
    EXPECT_EQ(seen, c.expected);
  }
}

}  // namespace
}  // namespace platform::ui
