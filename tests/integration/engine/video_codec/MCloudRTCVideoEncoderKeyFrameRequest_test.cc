// Every platform encoder answers a key-frame request with the frame it is given along with it.
#include <gtest/gtest.h>

#include <string>

#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "tests/integration/engine/video_codec/h264_test_support.h"

namespace {

using mrtc_test::EncodedSink;
using mrtc_test::MakeFrame;

// The string compared has one character per output frame, so a request answered late shows up as a
// shift: one frame of delay would give 10001100. The two requests in a row also show that a key
// frame just made does not swallow the next request.
TEST(MCloudRTCVideoEncoderKeyFrameRequest, EachEncoderMakesTheRequestedFrameAKeyFrame) {
  // Frames 3 and 4 asked for as key frames, far from every encoder's periodic one.
  const std::string expected = "10011000";
  for (const char* name : {"H264", "H265", "H263", "JPEG"}) {
    MCloudRTCDefaultVideoEncoderFactory factory;
    auto encoder = factory.createEncoder({name, {}});
    ASSERT_TRUE(encoder) << name;
    EncodedSink sink;
    encoder->setCallback(sink.Callback());
    MCloudRTCVideoEncoderSettings settings;
    settings.width = 640;
    settings.height = 360;
    settings.startBitrate = 800;
    settings.maxFramerate = 30;
    ASSERT_EQ(encoder->startEncodeWithSettings(settings, 1), 0) << name;
    auto camera = platform::media::SyntheticCamera::Create(640, 360);
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
      std::vector<MCloudRTCFrameType> types;
      // Frame 0 is left out because the first frame must be a key frame without being asked for.
      // The others pass an empty list, which requests nothing.
      if (expected[i] == '1' && i > 0) types.push_back(MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey);
      ASSERT_EQ(encoder->encode(MakeFrame(camera->NextFrame(), i), nullptr, types), 0) << name;
    }
    ASSERT_TRUE(sink.WaitFor(expected.size())) << name;
    encoder->releaseEncoder();
    std::string keys;
    for (const auto& f : sink.frames) keys += f.frameType == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey ? '1' : '0';
    // Each JPEG image stands alone, so all eight are key frames whatever was requested.
    EXPECT_EQ(keys, std::string(name) == "JPEG" ? "11111111" : expected) << name;
  }
}

}  // namespace
