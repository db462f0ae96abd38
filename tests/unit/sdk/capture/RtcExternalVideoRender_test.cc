/*
 * Hands engine frames to the external renderer and checks the BGRA pictures that the delegate gets
 * back. For each usable frame the renderer asks the delegate for a buffer, converts the picture
 * into it and reports it as copied; without a frame, a delegate or a buffer nothing is reported.
 * Colours are compared with ffmpeg's conversion of the same picture, and an I420 picture with its
 * NV12 twin, both within a small tolerance because of rounding.
 */
#include "sdk/MirelRtcRoom/videoview/RtcExternalVideoRender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/media/synthetic_camera.h"

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelFormat;

class RecordingRenderDelegate : public MirelRtcApiRenderDelegate {
 public:
  std::shared_ptr<PixelBuffer> onCreateInputBufferWithWidth(int width, int height, int stride, uint32_t format,
                                                            int64_t userID) override {
    // Recorded before the decision below, so a request that is answered with null still counts as
    // one.
    requests.push_back({width, height, stride, static_cast<int>(format), static_cast<int>(userID)});
    return giveBuffers ? PixelBuffer::Create(PixelFormat::kBGRA, width, height) : nullptr;
  }
  void onPixelBufferCopyed(const std::shared_ptr<PixelBuffer>& buffer, int64_t userID) override {
    copied.push_back(buffer);
  }
  bool giveBuffers = true;
  std::vector<std::vector<int>> requests;
  std::vector<std::shared_ptr<PixelBuffer>> copied;
};

// Adds an answer to size changes, which the base recorder leaves to the interface's own default.
class SizeDelegate : public RecordingRenderDelegate {
 public:
  void onVideoSizeChange(int width, int height, int64_t userID) override { sizes.push_back({width, height}); }
  std::vector<std::pair<int, int>> sizes;
};

// A picture with every kind of colour: the synthetic camera's pattern with a chroma ramp over it.
std::shared_ptr<PixelBuffer> ColourPicture(int width, int height) {
  auto camera = platform::media::SyntheticCamera::Create(width, height);
  auto picture = camera->NextFrame();
  // Plane 1 of this picture holds the two chroma values interleaved, two bytes to a sample, hence
  // the 2 * col below.
  for (int row = 0; row < picture->planeHeight(1); ++row) {
    uint8_t* uv = picture->planeData(1) + row * picture->planeStride(1);
    for (int col = 0; col < picture->planeWidth(1); ++col) {
      // The first value grows from left to right and the second from top to bottom, so many
      // combinations occur. At 640x480 the plane is 320x240: column 319 gives 319 * 255 / 320 =
      // 254, and row 239 gives 253.
      uv[2 * col] = static_cast<uint8_t>(col * 255 / picture->planeWidth(1));
      uv[2 * col + 1] = static_cast<uint8_t>(row * 255 / picture->planeHeight(1));
    }
  }
  return picture;
}

std::shared_ptr<MCloudRTCVideoFrame> EngineFrame(std::shared_ptr<PixelBuffer> picture) {
  auto frame = std::make_shared<MCloudRTCVideoFrame>();
  frame->buffer = std::make_shared<MCloudRTCCVPixelBuffer>(std::move(picture));
  return frame;
}

TEST(RtcExternalVideoRender, BgraMatchesFfmpegsOwnConversionOfTheSameFrame) {
  const int w = 640, h = 480;
  auto picture = ColourPicture(w, h);
  auto delegate = std::make_shared<RecordingRenderDelegate>();
  auto render = RtcExternalVideoRender::initWithDelegate(delegate, 42);
  render->renderFrame(EngineFrame(picture));
  ASSERT_EQ(delegate->requests.size(), 1u);
  // The renderer asks for the frame's own size with a stride of 0, and passes on the user id it
  // was created with.
  EXPECT_EQ(delegate->requests[0], (std::vector<int>{w, h, 0, 0x42475241, 42}));
  ASSERT_EQ(delegate->copied.size(), 1u);
  const auto& bgra = *delegate->copied[0];

  const auto dir = std::filesystem::temp_directory_path() / ("external_render_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the stream, so the file is complete on disk before ffmpeg opens it.
    std::ofstream out(dir / "in.nv12", std::ios::binary);
    // Rows are written one at a time without their padding, because raw video has no strides. The
    // chroma plane adds h / 2 rows of w bytes, which makes 460800 bytes in all.
    for (int row = 0; row < h; ++row) out.write(reinterpret_cast<const char*>(picture->planeData(0) + row * picture->planeStride(0)), w);
    for (int row = 0; row < h / 2; ++row) out.write(reinterpret_cast<const char*>(picture->planeData(1) + row * picture->planeStride(1)), w);
  }
  // The input is declared as full range with the BT.601 matrix. With another range or matrix the
  // reference itself would shift, and the difference would exceed the tolerance.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt nv12 -s 640x480 -i '" + (dir / "in.nv12").string() +
                          "' -vf scale=in_range=full:in_color_matrix=bt601:flags=bicubic,format=bgra -f rawvideo '" +
                          (dir / "out.bgra").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "out.bgra", std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  // 640 * 480 * 4 is 1228800 bytes. This must hold before the loop below, which reads that many
  // without checking.
  ASSERT_EQ(expected.size(), static_cast<size_t>(w * h * 4));

  int maxDiff = 0;
  for (int row = 0; row < h; ++row) {
    // The two buffers are stepped differently: the converted one by its stride, ffmpeg's output by
    // exactly w * 4 bytes.
    const uint8_t* got = bgra.planeData(0) + row * bgra.planeStride(0);
    const uint8_t* want = expected.data() + row * w * 4;
    for (int i = 0; i < w * 4; ++i) maxDiff = std::max(maxDiff, std::abs(got[i] - want[i]));
  }
  EXPECT_LE(maxDiff, 3);  // libyuv's fixed-point coefficients against swscale's
}

TEST(RtcExternalVideoRender, DelegateWithoutBuffersGetsNoCopies) {
  auto delegate = std::make_shared<RecordingRenderDelegate>();
  delegate->giveBuffers = false;
  RtcExternalVideoRender render(delegate, 7);
  render.renderFrame(EngineFrame(ColourPicture(640, 480)));
  // A null frame is dropped before the delegate is asked, so the number of requests stays at 1.
  render.renderFrame(nullptr);
  EXPECT_EQ(delegate->requests.size(), 1u);
  EXPECT_TRUE(delegate->copied.empty());
}

TEST(RtcExternalVideoRender, SizeChangesReachOnlyDelegatesThatAnswerThem) {
  auto plain = std::make_shared<RecordingRenderDelegate>();
  RtcExternalVideoRender first(plain, 1);
  // This delegate does not handle size changes. The call must do no harm, and the frame after it
  // must still be delivered.
  first.setSize(320, 240);
  first.renderFrame(EngineFrame(ColourPicture(640, 480)));
  EXPECT_EQ(plain->copied.size(), 1u);

  auto sized = std::make_shared<SizeDelegate>();
  RtcExternalVideoRender second(sized, 2);
  second.setSize(320, 240);
  EXPECT_EQ(sized->sizes, (std::vector<std::pair<int, int>>{{320, 240}}));
}

TEST(RtcExternalVideoRender, ReleasedDelegateAndUnsuitableBuffersDropTheFrame) {
  auto delegate = std::make_shared<RecordingRenderDelegate>();
  RtcExternalVideoRender render(delegate, 3);
  // The renderer does not own its delegate, so this releases it while the renderer lives on.
  delegate.reset();
  render.renderFrame(EngineFrame(ColourPicture(640, 480)));  // nothing to call: no crash

  auto nv12 = ColourPicture(640, 480);
  auto wrongSize = PixelBuffer::Create(PixelFormat::kBGRA, 320, 240);
  auto wrongFormat = PixelBuffer::Create(PixelFormat::kNV12, 640, 480);
  // The conversion does not scale or change its output format: a target of another size or one
  // that is not BGRA is refused with false, as is a null source.
  EXPECT_FALSE(RtcExternalVideoRender::convertToBGRA(nv12.get(), wrongSize.get()));
  EXPECT_FALSE(RtcExternalVideoRender::convertToBGRA(nv12.get(), wrongFormat.get()));
  EXPECT_FALSE(RtcExternalVideoRender::convertToBGRA(nullptr, wrongSize.get()));

  // An I420 picture converts as its NV12 twin does.
  auto i420 = PixelBuffer::Create(PixelFormat::kI420, 640, 480);
  // The brightness plane has the same layout in both formats, so rows are copied as they are, each
  // side with its own stride.
  for (int row = 0; row < 480; ++row) std::copy_n(nv12->planeData(0) + row * nv12->planeStride(0), 640, i420->planeData(0) + row * i420->planeStride(0));
  for (int row = 0; row < 240; ++row) {
    for (int col = 0; col < 320; ++col) {
      // NV12 keeps the chroma values in pairs, while I420 has a plane for each: even bytes go to
      // plane 1 and odd bytes to plane 2. Swapping them would exchange the colours and fail the
      // comparison.
      i420->planeData(1)[row * i420->planeStride(1) + col] = nv12->planeData(1)[row * nv12->planeStride(1) + 2 * col];
      i420->planeData(2)[row * i420->planeStride(2) + col] = nv12->planeData(1)[row * nv12->planeStride(1) + 2 * col + 1];
    }
  }
  auto a = PixelBuffer::Create(PixelFormat::kBGRA, 640, 480);
  auto b = PixelBuffer::Create(PixelFormat::kBGRA, 640, 480);
  ASSERT_TRUE(RtcExternalVideoRender::convertToBGRA(nv12.get(), a.get()));
  ASSERT_TRUE(RtcExternalVideoRender::convertToBGRA(i420.get(), b.get()));
  int maxDiff = 0;
  for (size_t i = 0; i < static_cast<size_t>(a->planeStride(0)) * 480; ++i) {
    maxDiff = std::max(maxDiff, std::abs(a->planeData(0)[i] - b->planeData(0)[i]));
  }
  // The two layouts may be converted by different routines, so a rounding difference of up to 2
  // per byte is accepted.
  EXPECT_LE(maxDiff, 2);
}

}  // namespace
