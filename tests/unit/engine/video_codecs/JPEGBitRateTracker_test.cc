#include "engine/sdk/components/video_codec/JPEGBitRateTracker.h"

#include <gtest/gtest.h>

namespace {

TEST(JPEGBitRateTracker, SteersQualityOnceASecondFromClosedWindows) {
  JPEGBitRateTracker t;
  EXPECT_FLOAT_EQ(t.quality(), 0.13f);
  // 400 kbit in the first window against 300 kbit/s: down to 0.13 * 0.75 - 0.01.
  t.OnFrame(1000, 25000, 300000);
  EXPECT_FLOAT_EQ(t.quality(), 0.13f);  // no window closed yet
  t.OnFrame(2001, 25000, 300000);
  EXPECT_EQ(t.bps(), 400000u);
  EXPECT_FLOAT_EQ(t.quality(), 0.13f * 0.75f - 0.01f);
  // Every frame closes a window, yet adjustments stay a second apart; the next one clamps.
  t.OnFrame(2500, 1, 300000);  // opens a window
  t.OnFrame(2900, 50000, 300000);
  EXPECT_FLOAT_EQ(t.quality(), 0.13f * 0.75f - 0.01f);
  t.OnFrame(3100, 50000, 300000);  // closes at 800 kbit, a second after the last change
  EXPECT_FLOAT_EQ(t.quality(), 0.08f);
  // Within 1000 bit/s of the target nothing moves; well below it the quality grows.
  JPEGBitRateTracker near;
  near.OnFrame(1000, 37400, 300000);
  near.OnFrame(2001, 100, 300000);
  EXPECT_EQ(near.bps(), 300000u);
  EXPECT_FLOAT_EQ(near.quality(), 0.13f);
  JPEGBitRateTracker low;
  low.OnFrame(1000, 1000, 300000);
  low.OnFrame(2001, 1000, 300000);
  EXPECT_FLOAT_EQ(low.quality(), 0.13f * 1.1f + 0.01f);
}

}  // namespace
