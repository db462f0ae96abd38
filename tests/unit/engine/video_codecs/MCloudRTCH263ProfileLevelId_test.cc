/*
 * Checks the conversion between six-digit H.264 profile-level-id text and profile/level pairs,
 * then the lookup of the highest supported pair for a device model. A table of texts runs through
 * the free parser and through the record class, whose numbers must agree with the parser's. The
 * record is then rebuilt from those numbers and its text parsed once more, so the parser is the
 * reference in both directions.
 */
#include "engine/sdk/components/video_codec/MCloudRTCH263ProfileLevelId.h"

#include <gtest/gtest.h>

namespace {

using webrtc::H264Level;
using webrtc::H264Profile;

TEST(MCloudRTCH263ProfileLevelId, HexTextAndProfileLevelPairsBothWays) {
  // The text is three hex bytes: profile, constraint flags, level. In 640034 the level byte 0x34
  // is 52, level 5.2. The flags matter too: 42e01f and 42001f differ only there, yet give
  // constrained baseline and baseline, and 42f00b is level 1b because flag 0x10 is set beside
  // level byte 11.
  struct Case {
    const char* hex;
    std::optional<webrtc::H264ProfileLevelId> parsed;
  } cases[] = {
      {"42e01f", {{H264Profile::kProfileConstrainedBaseline, H264Level::kLevel3_1}}},
      {"42001f", {{H264Profile::kProfileBaseline, H264Level::kLevel3_1}}},
      {"4d001f", {{H264Profile::kProfileMain, H264Level::kLevel3_1}}},
      {"640c1f", {{H264Profile::kProfileConstrainedHigh, H264Level::kLevel3_1}}},
      {"640034", {{H264Profile::kProfileHigh, H264Level::kLevel5_2}}},
      {"f4001f", {{H264Profile::kProfilePredictiveHigh444, H264Level::kLevel3_1}}},
      {"42f00b", {{H264Profile::kProfileConstrainedBaseline, H264Level::kLevel1_b}}},
      {"42e0ff", std::nullopt},  // no such level
      {"77001f", std::nullopt},  // no such profile
      {"42e01", std::nullopt},   {"zze01f", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webrtc::ParseH264ProfileLevelId(c.hex), c.parsed) << c.hex;
    auto record = MCloudRTCH263ProfileLevelId::initWithHexString(c.hex);
    // The record keeps its text even when that text does not parse, so this check stands outside
    // the condition.
    EXPECT_EQ(record.hexString, c.hex);
    if (c.parsed) {
      EXPECT_EQ(record.profile, static_cast<unsigned>(c.parsed->profile));
      EXPECT_EQ(record.level, static_cast<unsigned>(c.parsed->level));
      // Written back, the text parses to the same pair.
      auto again = MCloudRTCH263ProfileLevelId::initWithProfile(record.profile, record.level);
      EXPECT_EQ(webrtc::ParseH264ProfileLevelId(again.hexString), c.parsed) << again.hexString;
    }
  }
  EXPECT_EQ(MCloudRTCH263ProfileLevelId::initWithProfile(4, 52).hexString, "640034");
  EXPECT_EQ(MCloudRTCH263ProfileLevelId::initWithProfile(4, 0).hexString, "");  // High has no 1b
}

TEST(MCloudRTCH263ProfileLevelId, DeviceTableGivesTheMaximumOfListedDevicesOnly) {
  auto max = UIDeviceH263Profile::maxSupportedH263ProfileForDeviceType("iPhone12,1");
  // Ends the test on an empty lookup, before the result is dereferenced.
  ASSERT_TRUE(max);
  EXPECT_EQ(max->profile, H264Profile::kProfileHigh);
  EXPECT_EQ(max->level, H264Level::kLevel5_2);
  EXPECT_EQ(UIDeviceH263Profile::maxSupportedH263ProfileForDeviceType("iPod5,1")->level, H264Level::kLevel3_1);
  EXPECT_EQ(UIDeviceH263Profile::maxSupportedH263ProfileForDeviceType("iPad7,12")->level, H264Level::kLevel4_1);
  EXPECT_FALSE(UIDeviceH263Profile::maxSupportedH263ProfileForDeviceType("iPhone3,1"));
  EXPECT_FALSE(UIDeviceH263Profile::maxSupportedH263ProfileForDeviceType("iPhone10,10"));
  EXPECT_FALSE(UIDeviceH263Profile::maxSupportedH263Profile());  // this machine is no listed device
}

}  // namespace
