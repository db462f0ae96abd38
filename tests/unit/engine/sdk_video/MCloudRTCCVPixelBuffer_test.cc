/*
 * Drives the pixel buffer conversions between NV12, I420 and BGRA on small pictures built in
 * memory. The first test runs one table of refusals over all three conversions, then shows that
 * each accepts a matching or larger destination. The second follows luma and chroma through NV12
 * to I420 and back, then checks the BGRA bytes of black and white pixels.
 */
#include "engine/sdk/components/video_codec/MCloudRTCCVPixelBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelFormat;
using Convert = std::function<bool(const PixelBuffer*, PixelBuffer*)>;

// Y rises along each row; Cb and Cr are constant.
std::shared_ptr<PixelBuffer> Picture(PixelFormat format, int w, int h) {
  auto p = PixelBuffer::Create(format, w, h);
  p->Fill(0, 90, 200);
  for (int y = 0; y < h; ++y) {
    // With w = 64 the row runs from 0 at x = 0 through 129 at x = 32 to 255 at x = 63. The divisor
    // needs w to be at least 2.
    for (int x = 0; x < w; ++x) p->planeData(0)[y * p->planeStride(0) + x] = uint8_t(x * 255 / (w - 1));
  }
  return p;
}

TEST(MCloudRTCCVPixelBuffer, ConversionsRefuseWhatTheyCannotConvertAndWriteNothing) {
  struct Case {
    std::string name;
    Convert convert;
    PixelFormat from, to;
  };
  const Case cases[] = {
      {"NV12ToBGRA", MCloudRTCCVPixelBuffer::NV12ToBGRA, PixelFormat::kNV12, PixelFormat::kBGRA},
      {"NV12ToI420", MCloudRTCCVPixelBuffer::NV12ToI420, PixelFormat::kNV12, PixelFormat::kI420},
      {"I420ToNV12", MCloudRTCCVPixelBuffer::I420ToNV12, PixelFormat::kI420, PixelFormat::kNV12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = Picture(c.from, 64, 48);
    // A valid picture of the right size whose only fault is its format.
    auto other = Picture(c.from == PixelFormat::kNV12 ? PixelFormat::kI420 : PixelFormat::kNV12, 64, 48);
    auto small = PixelBuffer::Create(c.to, 32, 48);
    // Likewise the right size with a format that is not the conversion's target.
    auto wrong = PixelBuffer::Create(c.to == PixelFormat::kBGRA ? PixelFormat::kNV12 : PixelFormat::kBGRA, 64, 48);
    auto good = PixelBuffer::Create(c.to, 64, 48);
    // The 7s are a marker: the source's first luma is 0, so a plane copied before the refusal
    // would show.
    good->Fill(7, 7, 7);
    small->Fill(7, 7, 7);
    EXPECT_FALSE(c.convert(nullptr, good.get()));
    EXPECT_FALSE(c.convert(source.get(), nullptr));
    EXPECT_FALSE(c.convert(other.get(), good.get()));  // the source in another format
    EXPECT_FALSE(c.convert(source.get(), wrong.get()));
    EXPECT_FALSE(c.convert(source.get(), small.get()));  // too small for the picture
    EXPECT_EQ(good->planeData(0)[0], 7);
    EXPECT_EQ(small->planeData(0)[0], 7);
    EXPECT_TRUE(c.convert(source.get(), good.get()));
    // A larger destination takes the picture in its top-left corner.
    auto large = PixelBuffer::Create(c.to, 128, 96);
    EXPECT_TRUE(c.convert(source.get(), large.get()));
  }
}

TEST(MCloudRTCCVPixelBuffer, NV12AndI420RoundTripAndConvertToFullRangeBGRA) {
  auto nv12 = Picture(PixelFormat::kNV12, 64, 48);
  auto i420 = PixelBuffer::Create(PixelFormat::kI420, 64, 48);
  auto back = PixelBuffer::Create(PixelFormat::kNV12, 64, 48);
  ASSERT_TRUE(MCloudRTCCVPixelBuffer::NV12ToI420(nv12.get(), i420.get()));
  // NV12 interleaves chroma in plane 1, while I420 splits it: Cb goes to plane 1 and Cr to plane
  // 2. On the way back they must land in bytes 0 and 1 in that order.
  EXPECT_EQ(i420->planeData(1)[0], 90);
  EXPECT_EQ(i420->planeData(2)[0], 200);
  ASSERT_TRUE(MCloudRTCCVPixelBuffer::I420ToNV12(i420.get(), back.get()));
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) ASSERT_EQ(back->planeData(0)[y * 64 + x], nv12->planeData(0)[y * 64 + x]);
  }
  EXPECT_EQ(back->planeData(1)[0], 90);
  EXPECT_EQ(back->planeData(1)[1], 200);

  // Full range: luma 0 and 255 with neutral chroma are black and white.
  auto grey = PixelBuffer::Create(PixelFormat::kNV12, 64, 48);
  grey->Fill(0, 128, 128);
  // Columns 32 to 63 become white and the rest stay black, so one row offers both extremes.
  for (int x = 32; x < 64; ++x) {
    for (int y = 0; y < 48; ++y) grey->planeData(0)[y * grey->planeStride(0) + x] = 255;
  }
  auto bgra = PixelBuffer::Create(PixelFormat::kBGRA, 64, 48);
  ASSERT_TRUE(MCloudRTCCVPixelBuffer::NV12ToBGRA(grey.get(), bgra.get()));
  // BGRA takes four bytes per pixel: pixel 63 starts at byte 252 and its red is byte 254.
  const uint8_t* row = bgra->planeData(0);
  EXPECT_EQ(row[0], 0);          // B of a black pixel
  EXPECT_EQ(row[3], 255);        // A
  EXPECT_EQ(row[63 * 4], 255);   // B of a white pixel
  EXPECT_EQ(row[63 * 4 + 2], 255);  // R
}

}  // namespace
