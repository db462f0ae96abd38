#include "engine/sdk/components/video_codec/nalu_rewriter.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

namespace pm = platform::media;

std::shared_ptr<pm::SampleBuffer> Sample() {
  auto format = pm::VideoFormatDescription::CreateFromH264ParameterSets(
      {{0x67, 0x42, 0x00, 0x1f}, {0x68, 0xce}}, 4);
  // Two slices, length-prefixed.
  const std::vector<uint8_t> avcc = {0, 0, 0, 3, 0x65, 0xAA, 0xBB, 0, 0, 0, 2, 0x41, 0xCC};
  return pm::SampleBuffer::Create(format, pm::BlockBuffer::CreateWithCopy(avcc));
}

TEST(NaluRewriterTest, KeyFrameGetsParameterSetsThenSeiThenSlices) {
  const std::vector<uint8_t> sei(12, 0x5E);
  struct Case {
    bool key;
    const uint8_t* sei;
    int32_t len;
    std::vector<uint8_t> expected;
  };
  const std::vector<uint8_t> ps = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1f, 0, 0, 0, 1, 0x68, 0xce};
  const std::vector<uint8_t> slices = {0, 0, 0, 1, 0x65, 0xAA, 0xBB, 0, 0, 0, 1, 0x41, 0xCC};
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Case cases[] = {
      {true, sei.data(), 12, cat({ps, sei, slices})},
      {true, sei.data(), 0, cat({ps, slices})},
      {true, nullptr, 12, cat({ps, slices})},
      {true, sei.data(), -5, cat({ps, slices})},
      {false, sei.data(), 12, cat({sei, slices})},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(H264CMSampleToAnnexBBuffer(*Sample(), c.key, c.sei, c.len, &out));
    EXPECT_EQ(out, c.expected) << c.key << " " << c.len;
  }
}

TEST(NaluRewriterTest, AnnexBRoundTripsThroughASample) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(H264CMSampleToAnnexBBuffer(*Sample(), true, nullptr, 0, &out));
  auto format = CreateH264FormatDescription(out.data(), out.size());
  ASSERT_TRUE(format);
  EXPECT_EQ(format->parameter_set_count(), 2u);
  std::shared_ptr<pm::SampleBuffer> sample;
  ASSERT_TRUE(H264AnnexBBufferToCMSampleBuffer(out.data(), out.size(), format, &sample));
  EXPECT_EQ(std::vector<uint8_t>(sample->data->bytes().begin(), sample->data->bytes().end()),
            (std::vector<uint8_t>{0, 0, 0, 3, 0x65, 0xAA, 0xBB, 0, 0, 0, 2, 0x41, 0xCC}));
  EXPECT_FALSE(CreateH264FormatDescription(out.data() + 14, out.size() - 14));  // no SPS/PPS
}

TEST(NaluRewriterTest, TruncatedLengthPrefixFails) {
  auto format = pm::VideoFormatDescription::CreateFromH264ParameterSets({{0x67, 1}, {0x68, 2}}, 4);
  auto bad = pm::SampleBuffer::Create(
      format, pm::BlockBuffer::CreateWithCopy(std::vector<uint8_t>{0, 0, 0, 9, 0x65}));
  std::vector<uint8_t> out;
  EXPECT_FALSE(H264CMSampleToAnnexBBuffer(*bad, false, nullptr, 0, &out));
}

}  // namespace
}  // namespace webrtc
