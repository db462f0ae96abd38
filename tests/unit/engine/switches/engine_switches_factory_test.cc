#include <gtest/gtest.h>

#include "engine/sdk/MCloudRTCConfiguration.h"
#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecFactoryAdapters.h"

namespace {

TEST(EngineSwitchesFactory, BuiltinVideoFactoriesWrapTheDefaultPlatformFactories) {
  auto encoders = MCloudRTCPeerConnectionFactory::CreateBuiltinVideoEncoderFactory();
  auto decoders = MCloudRTCPeerConnectionFactory::CreateBuiltinVideoDecoderFactory();
  ASSERT_TRUE(encoders && decoders);
  auto has = [](const std::vector<webrtc::SdpVideoFormat>& formats, const std::string& name) {
    for (const auto& f : formats)
      if (f.name == name) return true;
    return false;
  };
  EXPECT_TRUE(has(encoders->GetSupportedFormats(), "H264"));
  EXPECT_TRUE(has(decoders->GetSupportedFormats(), "H264"));
  EXPECT_TRUE(has(decoders->GetSupportedFormats(), "H265"));
}

TEST(EngineSwitchesFactory, ConfigurationCarriesJitterBufferAndSignallingModeToTheNativeOne) {
  MCloudRTCConfiguration c;
  c.audioJitterBufferMaxPackets = 300;
  c.audioJitterBufferFastAccelerate = true;
  c.qlv_signaling_mode = 3;
  auto n = c.createNativeConfiguration();
  EXPECT_EQ(n.audio_jitter_buffer_max_packets, 300);
  EXPECT_TRUE(n.audio_jitter_buffer_fast_accelerate);
  EXPECT_EQ(n.qlv_signaling_mode, 3);
}

}  // namespace
