/*
 * Checks the plane layout and filling of 4:2:0 pixel buffers, the sizes that creation turns down,
 * and the arithmetic of rational media times. The NV12 buffer has odd sides so that the halved
 * chroma planes have to round up.
 */
#include "platform/media/pixel_buffer.h"

#include <gtest/gtest.h>

#include "platform/media/media_time.h"

namespace {

using platform::media::CompareMediaTime;
using platform::media::MediaTime;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;

TEST(PixelBuffer, PlanesOfNv12AndI420) {
  auto nv12 = PixelBuffer::Create(PixelFormat::kNV12, 33, 17);
  ASSERT_NE(nv12, nullptr);
  ASSERT_EQ(nv12->planeCount(), 2u);
  EXPECT_EQ(nv12->planeWidth(0), 33);
  EXPECT_EQ(nv12->planeHeight(0), 17);
  EXPECT_GE(nv12->planeStride(0), 33);
  // Chroma sides round up: (33 + 1) / 2 = 17 and (17 + 1) / 2 = 9. With a U and a V byte per
  // sample, a row needs at least 34 bytes.
  EXPECT_EQ(nv12->planeWidth(1), 17);
  EXPECT_EQ(nv12->planeHeight(1), 9);
  EXPECT_GE(nv12->planeStride(1), 34);
  EXPECT_EQ(nv12->planeData(2), nullptr);
  EXPECT_EQ(nv12->planeStride(2), 0);

  auto i420 = PixelBuffer::Create(PixelFormat::kI420, 64, 48);
  ASSERT_EQ(i420->planeCount(), 3u);
  EXPECT_EQ(i420->planeWidth(2), 32);
  EXPECT_EQ(i420->planeHeight(2), 24);
  i420->Fill(16, 128, 240);
  EXPECT_EQ(i420->planeData(0)[63], 16);
  EXPECT_EQ(i420->planeData(1)[0], 128);
  // Last sample of the 32x24 plane, reached through the stride because rows may be padded.
  EXPECT_EQ(i420->planeData(2)[i420->planeStride(2) * 23 + 31], 240);

  nv12->Fill(1, 2, 3);
  const uint8_t* uv = nv12->planeData(1) + nv12->planeStride(1) * 8;
  // Row 8, bytes 32 and 33: the 17th and last pair, U first.
  EXPECT_EQ(uv[32], 2);
  EXPECT_EQ(uv[33], 3);
}

TEST(PixelBuffer, RejectsSizesOutOfRange) {
  EXPECT_EQ(PixelBuffer::Create(PixelFormat::kNV12, 0, 10), nullptr);
  EXPECT_EQ(PixelBuffer::Create(PixelFormat::kI420, 10, -1), nullptr);
  EXPECT_EQ(PixelBuffer::Create(PixelFormat::kI420, 16385, 2), nullptr);
}

TEST(MediaTime, SecondsScalesAndOrdering) {
  MediaTime t = MediaTime::Make(3000, 90000);
  EXPECT_TRUE(t.IsValid());
  EXPECT_DOUBLE_EQ(t.Seconds(), 1.0 / 30);
  // 3000/90000 s is 33.33 ms, so scale 1000 loses the fraction and must say so in the flags.
  EXPECT_EQ(t.ConvertScale(1000).value, 33);
  EXPECT_TRUE(t.ConvertScale(1000).flags & MediaTime::kHasBeenRounded);
  EXPECT_EQ(MediaTime::MakeWithSeconds(1.5, 1000).value, 1500);
  EXPECT_FALSE(MediaTime::Invalid().IsValid());
  EXPECT_EQ(MediaTime::Invalid().Seconds(), 0);
  EXPECT_EQ(CompareMediaTime(MediaTime::Make(1, 2), MediaTime::Make(500, 1000)), 0);
  EXPECT_LT(CompareMediaTime(MediaTime::Make(1, 3), MediaTime::Make(1, 2)), 0);
}

}  // namespace
