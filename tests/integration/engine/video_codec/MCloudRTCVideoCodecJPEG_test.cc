/*
 * Encodes four camera pictures with the JPEG encoder from the default factory, then decodes them
 * with the decoder from the matching factory. The counter drawn into each picture and its
 * timestamp must survive the trip, which ties each shown frame to the one that went in. Decoding
 * is also tried without a callback and with bytes that are no picture.
 */
#include <gtest/gtest.h>

#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderJPEG.h"
#include "tests/integration/engine/video_codec/h264_test_support.h"

namespace {

using mrtc_test::EncodedSink;
using mrtc_test::MakeFrame;

TEST(MCloudRTCVideoCodecJPEGTest, EveryFrameIsAKeyFrameJpegThatDecodesToOurPicture) {
  MCloudRTCDefaultVideoEncoderFactory encoders;
  auto encoder = std::dynamic_pointer_cast<MCloudRTCVideoEncoderJPEG>(encoders.createEncoder({"JPEG", {}}));
  ASSERT_TRUE(encoder);
  EXPECT_EQ(encoder->implementationName(), "VT_JPEG");
  EncodedSink sink;
  encoder->setCallback(sink.Callback());
  MCloudRTCVideoEncoderSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.startBitrate = 2000;
  settings.maxFramerate = 30;
  ASSERT_EQ(encoder->startEncodeWithSettings(settings, 1), 0);
  encoder->setBitrate(500, 25);
  // The target is 95% of the bitrate asked for: 500 kbps gives 475000 bits per second.
  EXPECT_EQ(encoder->targetBitrateBps(), 475000u);
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(encoder->encode(MakeFrame(camera->NextFrame(), i), nullptr, {}), 0);
  ASSERT_TRUE(sink.WaitFor(4));
  encoder->releaseEncoder();

  MCloudRTCDefaultVideoDecoderFactory decoders;
  auto decoder = decoders.createDecoder({"JPEG", {}});
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->decode(sink.frames[0], false, nullptr, 0), 1);  // no callback yet
  std::vector<MCloudRTCVideoFrame> shown;
  // The lambda takes no lock and nothing below waits for the decoder, so the checks rely on the
  // callback having run by the time decode returns.
  decoder->setCallback([&](const MCloudRTCVideoFrame& f) { shown.push_back(f); });
  // Bytes that are no JPEG fail, and the next good frame decodes.
  MCloudRTCEncodedImage junk = sink.frames[0];
  junk.buffer = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(100, 0x42));
  EXPECT_EQ(decoder->decode(junk, false, nullptr, 0), -1);
  for (size_t i = 0; i < sink.frames.size(); ++i) {
    const auto& f = sink.frames[i];
    EXPECT_EQ(f.frameType, MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey);
    ASSERT_GT(f.buffer->size(), 4u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ((*f.buffer)[0], 0xFF);
    EXPECT_EQ((*f.buffer)[1], 0xD8);
    ASSERT_EQ(decoder->decode(f, false, nullptr, 0), 0);
  }
  // The call without a callback and the junk one must have shown nothing, so the four good frames
  // give exactly four pictures.
  ASSERT_EQ(shown.size(), 4u);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].width(), 640);
    EXPECT_EQ(shown[i].timeStamp, sink.frames[i].timeStamp);
    auto counter = platform::media::SyntheticCamera::ReadCounter(*shown[i].buffer->pixelBuffer());
    ASSERT_TRUE(counter) << i;
    EXPECT_EQ(*counter, i);
  }
}

}  // namespace
