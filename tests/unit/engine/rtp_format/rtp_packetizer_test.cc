/*
 * Checks how a frame is cut into RTP payloads and put back together. The size arithmetic of
 * SplitAboutEqually is tested on its own, first with a table of exact results and then with
 * properties on large inputs. Create is then run per codec type, and the first bytes and packet
 * counts of the drained output show which packetizer was picked. The generic format also goes
 * through a full round trip with its depacketizer. DrainPacketizer returns an empty vector when
 * NumPackets disagrees with what came out, so the packet-count assertions here also cover that
 * countdown.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h265.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_video_generic.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_factory.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_generic.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

using Limits = RtpPacketizer::PayloadSizeLimits;

// The four limits are, in order, the maximum payload length and the reductions for the first, the
// last and a single packet. An empty expected vector stands both for an empty payload and for a
// split that cannot be made.
struct SplitCase {
  int payload_len;
  Limits limits;
  std::vector<int> expected;
};

TEST(RtpPacketizerSplitAboutEquallyTest, Table) {
  // Worked row: 20 bytes with limit 10 and first reduction 4 count as 24 bytes, which need 3
  // packets of 8, and the first gives up 4 of its 8, hence {4, 8, 8}. In the last row 12 + 9 = 21
  // makes 7 per packet, less than the reduction of 9, so the first packet is lifted to 1 and the
  // other 11 bytes split as 6 and 5.
  const SplitCase cases[] = {
      {1498, {1197, 0, 0, 0}, {749, 749}},
      {3000, {1192, 0, 0, 0}, {1000, 1000, 1000}},
      {10, {10, 0, 0, 0}, {10}},
      {11, {10, 0, 0, 0}, {6, 5}},
      {0, {10, 0, 0, 0}, {}},
      // The single-packet reduction forces two packets.
      {10, {10, 0, 0, 1}, {5, 5}},
      // Reductions count as bytes the packet already carries: equal sizes on the wire.
      {20, {10, 4, 0, 0}, {4, 8, 8}},
      {20, {10, 0, 4, 0}, {8, 8, 4}},
      {13, {10, 3, 3, 5}, {7, 6}},
      // No room in an end packet, or none at all: nothing.
      {20, {10, 10, 0, 0}, {}},
      {20, {0, 0, 0, 0}, {}},
      {1, {10, 0, 0, 10}, {}},
      // One byte per packet.
      {5, {1, 0, 0, 0}, {1, 1, 1, 1, 1}},
      // An end reduction larger than the even share lifts that packet to one byte.
      {12, {10, 9, 0, 0}, {1, 6, 5}},
  };
  for (const SplitCase& c : cases) {
    std::vector<int> sizes = RtpPacketizer::SplitAboutEqually(c.payload_len, c.limits);
    EXPECT_EQ(sizes, c.expected) << c.payload_len << " " << c.limits.max_payload_len;
    // An empty result has no front or back and would fail the sum check for the rows that cannot
    // be split.
    if (sizes.empty()) continue;
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), c.payload_len);
    // A lone packet is bounded by its own reduction, not by the first and last ones, so it leaves
    // the loop before those checks.
    if (sizes.size() == 1) {
      EXPECT_LE(sizes[0], c.limits.max_payload_len - c.limits.single_packet_reduction_len);
      continue;
    }
    EXPECT_LE(sizes.front(), c.limits.max_payload_len - c.limits.first_packet_reduction_len);
    EXPECT_LE(sizes.back(), c.limits.max_payload_len - c.limits.last_packet_reduction_len);
    for (int size : sizes) {
      EXPECT_GE(size, 1);
      EXPECT_LE(size, c.limits.max_payload_len);
    }
  }
}

TEST(RtpPacketizerSplitAboutEquallyTest, LargeFrameStaysEvenAndFast) {
  // A megabyte at one byte per packet must not take quadratic time.
  std::vector<int> sizes = RtpPacketizer::SplitAboutEqually(1 << 20, {1, 0, 0, 0});
  EXPECT_EQ(sizes.size(), size_t{1} << 20);
  // Only the middle packets are compared, because the reductions of 37 and 11 make the end packets
  // smaller by design.
  sizes = RtpPacketizer::SplitAboutEqually(1000001, {1200, 37, 11, 48});
  int smallest = *std::min_element(sizes.begin() + 1, sizes.end() - 1);
  int largest = *std::max_element(sizes.begin() + 1, sizes.end() - 1);
  EXPECT_LE(largest - smallest, 1);
}

TEST(RtpPacketizerCreateTest, SelectsByCodecType) {
  const std::vector<uint8_t> frame(3000, 0x5A);
  Limits limits;
  limits.max_payload_len = 1000;

  // VP8 goes out in the generic format, with its header.
  RTPVideoHeader vp8;
  vp8.frame_type = VideoFrameType::kVideoFrameKey;
  auto packetizer = RtpPacketizer::Create(kVideoCodecVP8, frame, limits, vp8);
  auto packets = test::DrainPacketizer(packetizer.get());
  // The one-byte generic header leaves 999 bytes of each 1000 for the frame, so 3000 bytes take
  // four packets; the raw format below needs just three.
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[0].payload[0],
            RtpFormatVideoGeneric::kKeyFrameBit | RtpFormatVideoGeneric::kFirstPacketBit);
  // The first-packet bit must be gone from the second packet, while the key frame bit is repeated.
  EXPECT_EQ(packets[1].payload[0], RtpFormatVideoGeneric::kKeyFrameBit);

  // No codec type: raw, whatever the header says.
  RTPVideoHeader h265_header;
  h265_header.video_type_header = RTPVideoHeaderH265{};
  packetizer = RtpPacketizer::Create(std::nullopt, frame, limits, h265_header);
  packets = test::DrainPacketizer(packetizer.get());
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].payload, std::vector<uint8_t>(frame.begin(), frame.begin() + 1000));

  // H.265 in mode 1: still fragmented when the NAL unit is larger than a packet.
  std::vector<uint8_t> annex_b = {0, 0, 0, 1, 0x26, 0x01};
  annex_b.insert(annex_b.end(), 2000, 0xAB);
  RTPVideoHeaderH265 mode1;
  mode1.packetization_mode = H265PacketizationMode::SingleNalUnit;
  h265_header.video_type_header = mode1;
  packetizer = RtpPacketizer::Create(kVideoCodecH265, annex_b, limits, h265_header);
  ASSERT_NE(dynamic_cast<RtpPacketizerH265*>(packetizer.get()), nullptr);
  packets = test::DrainPacketizer(packetizer.get());
  // Each fragment spends 3 bytes on its headers, so 997 of 1000 remain and the 2000 bytes after
  // the NAL unit header need three packets.
  ASSERT_EQ(packets.size(), 3u);
  // The type sits above the lowest bit of the first byte; 49 marks a fragmentation unit.
  EXPECT_EQ(packets[0].payload[0] >> 1, 49);

  // An H.264 frame whose header lacks the H.264 alternative gets the default mode.
  packetizer = RtpPacketizer::Create(kVideoCodecH264, annex_b, limits, RTPVideoHeader{});
  // The NAL unit of 2002 bytes exceeds the 1000-byte limit, so more than one packet proves that
  // fragmentation is on.
  EXPECT_GT(packetizer->NumPackets(), 1u);
}

TEST(RtpPacketizerCreateTest, DepacketizerTable) {
  const std::pair<VideoCodecType, bool> cases[] = {
      {kVideoCodecGeneric, true}, {kVideoCodecVP8, false}, {kVideoCodecVP9, false},
      {kVideoCodecAV1, false},    {kVideoCodecJPEG, true}, {kVideoCodecH263, true},
      {kVideoCodecH264, true},    {kVideoCodecH265, true}, {kVideoCodecMultiplex, true},
      {static_cast<VideoCodecType>(42), false}};
  for (auto [type, exists] : cases) {
    EXPECT_EQ(CreateVideoRtpDepacketizer(type) != nullptr, exists) << type;
  }
  // The temporary returned by the factory lives until the end of the full expression, so the raw
  // pointer is still valid when compared.
  EXPECT_NE(dynamic_cast<VideoRtpDepacketizerGeneric*>(
                CreateVideoRtpDepacketizer(kVideoCodecMultiplex).get()),
            nullptr);
}

TEST(RtpFormatGenericTest, HeaderAndPictureIdRoundTrip) {
  std::vector<uint8_t> frame(25);
  std::iota(frame.begin(), frame.end(), 0);
  RTPVideoHeader header;
  header.frame_type = VideoFrameType::kVideoFrameDelta;
  header.video_type_header = RTPVideoHeaderLegacyGeneric{0x1234};
  // With the extended header of 3 bytes, 10 of 13 bytes are left for data, and 25 bytes need three
  // packets.
  RtpPacketizerGeneric packetizer(frame, {13, 0, 0, 0}, header);
  auto packets = test::DrainPacketizer(&packetizer);
  ASSERT_EQ(packets.size(), 3u);
  VideoRtpDepacketizerGeneric depacketizer;
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_LE(packets[i].payload.size(), 13u);
    EXPECT_EQ(packets[i].marker, i == 2);
    auto parsed = depacketizer.Parse(packets[i].payload);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->video_header.is_first_packet_in_frame, i == 0);
    EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameDelta);
    EXPECT_EQ(std::get<RTPVideoHeaderLegacyGeneric>(parsed->video_header.video_type_header)
                  .picture_id,
              0x1234);
    joined.insert(joined.end(), parsed->video_payload.begin(), parsed->video_payload.end());
  }
  EXPECT_EQ(joined, frame);
  EXPECT_FALSE(depacketizer.Parse({}));
  // The flag announces a two-byte picture id but only one byte follows, so parsing has to fail
  // instead of reading past the end.
  const uint8_t short_extended[] = {RtpFormatVideoGeneric::kExtendedHeaderBit, 0x01};
  EXPECT_FALSE(depacketizer.Parse(short_extended));
}

}  // namespace
}  // namespace webrtc
