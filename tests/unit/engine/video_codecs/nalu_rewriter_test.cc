/*
 * Tests the conversion of H.264 and H.265 frames between Annex B, where a start code precedes each
 * NAL unit, and samples whose units carry a length prefix. For a sample, the parameter sets live
 * in the format description and not in the data. On the way to Annex B a key-frame flag decides
 * whether they are written ahead of the SEI and the slices. On the way back they are collected
 * into a format description and left out of the sample data.
 */
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

namespace pm = platform::media;

// The 4 passed with the parameter sets is the size of the length prefix and has to match the data:
// 0, 0, 0, 3 covers 65 AA BB, and 0, 0, 0, 2 covers 41 CC.
std::shared_ptr<pm::SampleBuffer> Sample() {
  auto format = pm::VideoFormatDescription::CreateFromH264ParameterSets(
      {{0x67, 0x42, 0x00, 0x1f}, {0x68, 0xce}}, 4);
  // Two slices, length-prefixed.
  const std::vector<uint8_t> avcc = {0, 0, 0, 3, 0x65, 0xAA, 0xBB, 0, 0, 0, 2, 0x41, 0xCC};
  return pm::SampleBuffer::Create(format, pm::BlockBuffer::CreateWithCopy(avcc));
}

TEST(NaluRewriterTest, KeyFrameGetsParameterSetsThenSeiThenSlices) {
  // These bytes hold no start code and are expected back unchanged, so the converter inserts the
  // SEI as given and the caller must supply it already framed.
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
  // An SEI is written only for a non-null pointer with a positive length. A null pointer or a zero
  // or negative length drops it without failing the call.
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
  // The parameter sets take 14 bytes, 4 + 4 for the SPS and 4 + 2 for the PPS, so skipping them
  // leaves just the two slices.
  EXPECT_FALSE(CreateH264FormatDescription(out.data() + 14, out.size() - 14));  // no SPS/PPS
}

TEST(NaluRewriterTest, TruncatedLengthPrefixFails) {
  auto format = pm::VideoFormatDescription::CreateFromH264ParameterSets({{0x67, 1}, {0x68, 2}}, 4);
  // The prefix promises 9 bytes and one follows, so the conversion has to fail instead of reading
  // past the end.
  auto bad = pm::SampleBuffer::Create(
      format, pm::BlockBuffer::CreateWithCopy(std::vector<uint8_t>{0, 0, 0, 9, 0x65}));
  std::vector<uint8_t> out;
  EXPECT_FALSE(H264CMSampleToAnnexBBuffer(*bad, false, nullptr, 0, &out));
}

TEST(NaluRewriterTest, H265ParameterSetsSeiAndSlicesBothWays) {
  // An H.265 NAL type sits above the lowest bit of the first byte: 0x40 >> 1 is 32 (VPS), 0x42
  // gives 33 (SPS), 0x44 gives 34 (PPS), 0x26 gives 19 (an IDR slice) and 0x02 gives 1 (a trailing
  // slice).
  const std::vector<uint8_t> vps = {0x40, 0x01, 0x0C}, sps = {0x42, 0x01, 0x01}, pps = {0x44, 0x01, 0xC1};
  const std::vector<uint8_t> idr = {0x26, 0x01, 0xAF}, trail = {0x02, 0x01, 0xD0};
  auto annexb = [](std::initializer_list<std::vector<uint8_t>> nals) {
    std::vector<uint8_t> out;
    for (const auto& n : nals) {
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), n.begin(), n.end());
    }
    return out;
  };
  // No VPS: no format description; VPS and SPS only: none either.
  auto no_vps = annexb({sps, pps, idr});
  EXPECT_FALSE(CreateH265FormatDescription(no_vps.data(), no_vps.size()));
  auto short_sets = annexb({vps, sps});
  EXPECT_FALSE(CreateH265FormatDescription(short_sets.data(), short_sets.size()));
  auto key = annexb({vps, sps, pps, idr});
  auto format = CreateH265FormatDescription(key.data(), key.size());
  ASSERT_TRUE(format);
  EXPECT_EQ(format->parameter_set_count(), 3u);

  // To a sample: only what follows the parameter sets; without a VPS every unit.
  std::shared_ptr<pm::SampleBuffer> sample;
  ASSERT_TRUE(H265AnnexBBufferToCMSampleBuffer(key.data(), key.size(), format, &sample));
  auto bytes = sample->data->bytes();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{0, 0, 0, 3, 0x26, 0x01, 0xAF}));
  ASSERT_TRUE(H265AnnexBBufferToCMSampleBuffer(no_vps.data(), no_vps.size(), format, &sample));
  // SPS, PPS and IDR slice are 3 bytes each and get a 4-byte prefix, 21 bytes in all.
  EXPECT_EQ(sample->data->bytes().size(), 3u * 7);

  // Back: a key frame is VPS, SPS, PPS, SEI, slices; a delta frame SEI, slices.
  const std::vector<uint8_t> sei = {0, 0, 0, 1, 0x4E, 0x01, 0x05, 0x01, 0x00, 0x80};
  auto delta_in = annexb({trail});
  ASSERT_TRUE(H265AnnexBBufferToCMSampleBuffer(delta_in.data(), delta_in.size(), format, &sample));
  std::vector<uint8_t> out;
  // The sample holds just a trailing slice, yet the parameter sets are written: the flag argument
  // decides, not the slice type, and the sets come from the format description.
  ASSERT_TRUE(H265CMSampleToAnnexBBuffer(*sample, true, sei.data(), static_cast<int32_t>(sei.size()), &out));
  auto expected = annexb({vps, sps, pps});
  expected.insert(expected.end(), sei.begin(), sei.end());
  auto tail = annexb({trail});
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(out, expected);
  ASSERT_TRUE(H265CMSampleToAnnexBBuffer(*sample, false, sei.data(), static_cast<int32_t>(sei.size()), &out));
  expected = sei;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace webrtc
