/*
 * Packetizes Annex B frames as H.264 RTP payloads and feeds some of the results to the
 * depacketizer. Small NAL units share one STAP-A, a large one is split into FU-A fragments, and
 * single NAL unit mode does neither. Frames are built from start codes and filler bodies, so the
 * tests look at headers, sizes and packet counts rather than decodable video.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format_h264.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

// Uses four-byte start codes, the form in which the reassembled frame is later compared byte for
// byte.
std::vector<uint8_t> AnnexB(const std::vector<std::vector<uint8_t>>& nalus) {
  std::vector<uint8_t> out;
  for (const auto& nalu : nalus) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nalu.begin(), nalu.end());
  }
  return out;
}

// The size must be at least 1, as the header overwrites the first byte. The nonzero filler cannot
// form a start code inside the body.
std::vector<uint8_t> Nalu(uint8_t header, size_t size) {
  std::vector<uint8_t> nalu(size, 0x5A);
  nalu[0] = header;
  return nalu;
}

TEST(RtpPacketizerH264Test, AggregatesSmallNalusIntoStapA) {
  // SPS (NRI 3), PPS (NRI 3), a small IDR: one STAP-A.
  std::vector<std::vector<uint8_t>> nalus = {Nalu(0x67, 10), Nalu(0x68, 4), Nalu(0x25, 20)};
  std::vector<uint8_t> frame = AnnexB(nalus);
  RtpPacketizerH264 packetizer(frame, {1200, 0, 0, 0}, H264PacketizationMode::NonInterleaved);
  auto packets = test::DrainPacketizer(&packetizer);
  ASSERT_EQ(packets.size(), 1u);
  const auto& p = packets[0].payload;
  EXPECT_EQ(p[0], 0x60 | 24);  // largest NRI of the three
  // One STAP-A header, a two-byte size before each of the three units, and 34 bytes of units make
  // 41.
  EXPECT_EQ(p.size(), 1u + 3 * 2 + 10 + 4 + 20);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 10);
  EXPECT_TRUE(packets[0].marker);

  VideoRtpDepacketizerH264 depacketizer;
  auto parsed = depacketizer.Parse(p);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
  const auto& h264 = std::get<RTPVideoHeaderH264>(parsed->video_header.video_type_header);
  EXPECT_EQ(h264.packetization_type, kH264StapA);
  EXPECT_EQ(h264.nalus_length, 3u);
  std::vector<uint8_t> annex_b;
  test::AppendAnnexB(*parsed, &annex_b);
  EXPECT_EQ(annex_b, frame);
}

TEST(RtpPacketizerH264Test, SingleNalUnitModeNeverAggregatesNorFragments) {
  std::vector<uint8_t> frame = AnnexB({Nalu(0x67, 10), Nalu(0x68, 4), Nalu(0x25, 20)});
  RtpPacketizerH264 packetizer(frame, {1200, 0, 0, 0}, H264PacketizationMode::SingleNalUnit);
  EXPECT_EQ(test::DrainPacketizer(&packetizer).size(), 3u);
  std::vector<uint8_t> large = AnnexB({Nalu(0x67, 10), Nalu(0x25, 2000)});
  RtpPacketizerH264 too_large(large, {1200, 0, 0, 0}, H264PacketizationMode::SingleNalUnit);
  // One unit too large for a packet empties the whole frame: the small unit before it is not
  // offered either.
  EXPECT_EQ(too_large.NumPackets(), 0u);
}

TEST(RtpPacketizerH264Test, FuAHeaders) {
  // The one-byte NAL header is not sent as such but spread over the two FU bytes. That leaves 2000
  // bytes of body, or 1000 + 2 = 1002 per packet, exactly the limit.
  std::vector<uint8_t> frame = AnnexB({Nalu(0x65, 2001)});
  RtpPacketizerH264 packetizer(frame, {1002, 0, 0, 0}, H264PacketizationMode::NonInterleaved);
  auto packets = test::DrainPacketizer(&packetizer);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].payload[0], 0x60 | 28);
  // 0x80 marks the first fragment and 0x40 the last; the low five bits keep the original type, 5.
  EXPECT_EQ(packets[0].payload[1], 0x80 | 5);
  EXPECT_EQ(packets[1].payload[1], 0x40 | 5);
  EXPECT_EQ(packets[0].payload.size(), 1002u);
  VideoRtpDepacketizerH264 depacketizer;
  auto first = depacketizer.Parse(packets[0].payload);
  ASSERT_TRUE(first);
  // The original header is rebuilt from the NRI bits of the first FU byte and the type in the
  // second: 0x60 | 5.
  EXPECT_EQ(first->video_payload[0], 0x65);
  EXPECT_EQ(first->video_header.frame_type, VideoFrameType::kVideoFrameKey);
  EXPECT_TRUE(first->video_header.is_first_packet_in_frame);
  auto second = depacketizer.Parse(packets[1].payload);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->video_header.is_first_packet_in_frame);
}

TEST(VideoRtpDepacketizerH264Test, MalformedPackets) {
  VideoRtpDepacketizerH264 depacketizer;
  // 0x7C is an FU-A without its second header byte. The 0x78 cases are STAP-As with a cut size
  // field, a size beyond the end, a stray byte after the last unit, a unit of size zero and a
  // nested STAP-A.
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {0x7C}, {0x78, 0x00}, {0x78, 0x00, 0x05, 0x65}, {0x78, 0x00, 0x01, 0x65, 0x00},
      {0x78, 0x00, 0x00, 0x00, 0x01, 0x65}, {0x78, 0x00, 0x01, 0x78}};
  for (const auto& payload : cases) EXPECT_FALSE(depacketizer.Parse(payload)) << payload.size();
}

}  // namespace
}  // namespace webrtc
