/*
 * Checks how payload names map to codec types, which decoder configuration a name yields and how
 * codec settings compare. The resolution in that configuration can be overridden by a field trial,
 * which is state shared across the process.
 */
#include "engine/api/video_codecs/video_codec.h"

#include <gtest/gtest.h>

#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

TEST(VideoCodecTypeTest, PayloadNamesBothWays) {
  // The lookup ignores case and falls back to Generic for an empty or unknown name. AV1 is known
  // as AV1X, so plain AV1 takes the fallback.
  struct Case {
    const char* name;
    VideoCodecType type;
  } cases[] = {{"h265", kVideoCodecH265}, {"H265", kVideoCodecH265}, {"jpeg", kVideoCodecJPEG},
               {"VP8", kVideoCodecVP8},   {"AV1X", kVideoCodecAV1},  {"h263", kVideoCodecH263},
               {"Multiplex", kVideoCodecMultiplex}, {"Generic", kVideoCodecGeneric},
               {"", kVideoCodecGeneric},  {"AV1", kVideoCodecGeneric}};
  for (const auto& c : cases) EXPECT_EQ(PayloadStringToCodecType(c.name), c.type) << c.name;
  EXPECT_STREQ(CodecTypeToPayloadString(kVideoCodecAV1), "AV1X");
  EXPECT_STREQ(CodecTypeToPayloadString(kVideoCodecH263), "H263");
  EXPECT_STREQ(CodecTypeToPayloadString(kVideoCodecGeneric), "Generic");
  EXPECT_EQ(static_cast<int32_t>(kVideoCodecH264), 6);
}

TEST(VideoCodecTest, DecoderConfigurationByPayloadName) {
  const VideoCodec h265 = CreateDecoderVideoCodec("H265");
  EXPECT_TRUE(h265.H265().frameDroppingOn);
  EXPECT_EQ(h265.H265().keyFrameInterval, 3000);
  EXPECT_EQ(h265.H265().spsLen, 0u);
  EXPECT_EQ(h265.width, 320);
  EXPECT_EQ(h265.height, 180);
  EXPECT_EQ(h265.startBitrate, 300u);
  const VideoCodec h263 = CreateDecoderVideoCodec("H263");
  EXPECT_EQ(h263.H263().keyFrameInterval, 0);
  EXPECT_FALSE(h263.H263().frameDroppingOn);
  EXPECT_EQ(CreateDecoderVideoCodec("Multiplex").codecType, kVideoCodecMultiplex);
  field_trial::InitFieldTrialsFromString("WebRTC-Video-InitialDecoderResolution/w:640,h:360/");
  EXPECT_EQ(CreateDecoderVideoCodec("H264").width, 640);
  // Without this reset, tests that run later in the process would still see the 640x360 override.
  field_trial::InitFieldTrialsFromString("");
}

TEST(VideoCodecTest, SettingsBlocksCompareFieldByField) {
  VideoCodecH265 a = GetDefaultH265Settings(), b = a;
  EXPECT_TRUE(a == b);
  b.keyFrameInterval = 10;
  EXPECT_FALSE(a == b);
  const uint8_t sps1[] = {1, 2}, sps2[] = {1, 3};
  // Copying restores the equal key frame interval, so only the parameter set fields can make the
  // two differ below.
  b = a;
  a.spsData = sps1;
  a.spsLen = 2;
  b.spsData = sps2;
  b.spsLen = 2;
  EXPECT_FALSE(a == b);
  VideoCodec x, y;
  x.codecType = y.codecType = kVideoCodecH263;
  y.H263()->numberOfTemporalLayers = 2;
  EXPECT_FALSE(x.CodecSpecificEquals(y));
  // The type of x picks the settings block to compare. AV1 has none that counts here, so the
  // result is true although y is still H263 with a different layer count.
  x.codecType = kVideoCodecAV1;
  EXPECT_TRUE(x.CodecSpecificEquals(y));
}

}  // namespace
}  // namespace webrtc
