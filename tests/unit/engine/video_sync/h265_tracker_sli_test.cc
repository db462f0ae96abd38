// The H.265 parameter-set tracker and the service-level header extension's record.
#include <gtest/gtest.h>

#include "engine/modules/rtp_rtcp/source/sli_extension.h"
#include "engine/modules/video_coding/h265_vps_sps_pps_tracker.h"

namespace webrtc {
namespace {

using video_coding::H265VpsSpsPpsTracker;

// Each entry holds the NAL unit type followed by its VPS, SPS and PPS ids, with -1 for an id that
// does not apply: {34, -1, 0, 0} is PPS 0 referring to SPS 0. Width and height matter for an SPS,
// the unit they are learned from.
RTPVideoHeader Header(std::vector<H265NaluInfo> nalus, bool first, H265PacketizationTypes type = kH265SingleNalu,
                      uint16_t w = 0, uint16_t h = 0) {
  RTPVideoHeader header;
  RTPVideoHeaderH265 h265;
  for (size_t i = 0; i < nalus.size(); ++i) h265.nalus[i] = nalus[i];
  h265.nalus_length = nalus.size();
  h265.packetization_type = type;
  header.video_type_header = h265;
  header.is_first_packet_in_frame = first;
  header.width = w;
  header.height = h;
  return header;
}

TEST(H265VpsSpsPpsTracker, IdrNeedsItsParameterSetsAndTakesTheSpsSize) {
  const std::vector<uint8_t> idr = {0x26, 0x01, 0xAF, 0x00};
  H265VpsSpsPpsTracker restarted;
  auto header = Header({{19, -1, -1, 0}}, true);
  // A fresh tracker knows no parameter sets, so an IDR cannot be decoded from here and a new key
  // frame is asked for. The same answer is expected when the IDR names no PPS at all.
  EXPECT_EQ(restarted.CopyAndFixBitstream(idr.data(), idr.size(), &header).action, H265VpsSpsPpsTracker::kRequestKeyframe);
  auto no_pps_id = Header({{19, -1, -1, -1}}, true);
  EXPECT_EQ(restarted.CopyAndFixBitstream(idr.data(), idr.size(), &no_pps_id).action,
            H265VpsSpsPpsTracker::kRequestKeyframe);

  H265VpsSpsPpsTracker tracker;
  // The same bytes serve as all three sets, which works because the tracker takes type and ids
  // from the header and not from the payload.
  std::vector<uint8_t> ps = {0x40, 0x01, 0xAA};
  auto vps = Header({{32, 0, -1, -1}}, true);
  auto sps = Header({{33, 0, 0, -1}}, true, kH265SingleNalu, 1280, 720);
  auto pps_only = Header({{34, -1, 1, 0}}, true);  // a PPS naming an SPS never seen
  for (auto* h : {&vps, &sps, &pps_only}) tracker.CopyAndFixBitstream(ps.data(), ps.size(), h);
  header = Header({{19, -1, -1, 0}}, true);
  // PPS 0 is known by now, but it points to SPS 1, which never came. The whole chain from PPS to
  // SPS has to be there, not just the first link.
  EXPECT_EQ(tracker.CopyAndFixBitstream(idr.data(), idr.size(), &header).action, H265VpsSpsPpsTracker::kRequestKeyframe);
  auto pps = Header({{34, -1, 0, 0}}, true);
  // This PPS has the same id 0 and replaces the earlier one; it points to SPS 0, so the next IDR
  // is complete.
  tracker.CopyAndFixBitstream(ps.data(), ps.size(), &pps);
  // The tracker writes into the header it is given, so each IDR gets a new one. This one starts at
  // 0 x 0, and the size checked below can only come from the SPS.
  header = Header({{19, -1, -1, 0}}, true);
  auto fixed = tracker.CopyAndFixBitstream(idr.data(), idr.size(), &header);
  EXPECT_EQ(fixed.action, H265VpsSpsPpsTracker::kInsert);
  EXPECT_EQ(header.width, 1280);
  EXPECT_EQ(header.height, 720);
  EXPECT_EQ(fixed.bitstream, (std::vector<uint8_t>{0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x00}));
  // A middle fragment passes unchanged, without a start code.
  auto middle = Header({}, false, kH265FU);
  EXPECT_EQ(tracker.CopyAndFixBitstream(idr.data(), idr.size(), &middle).bitstream, idr);
}

TEST(H265VpsSpsPpsTracker, AggregationPacketsAreSplitAndOverrunsDropped) {
  // Payload header, then (size, NAL unit) x 3.
  std::vector<uint8_t> ap = {0x60, 0x01, 0, 3, 0x40, 0x01, 1, 0, 3, 0x42, 0x01, 2, 0, 3, 0x44, 0x01, 3};
  H265VpsSpsPpsTracker tracker;
  auto header = Header({{32, 0, -1, -1}, {33, 0, 0, -1}, {34, -1, 0, 0}}, true, kH265AP);
  auto fixed = tracker.CopyAndFixBitstream(ap.data(), ap.size(), &header);
  EXPECT_EQ(fixed.action, H265VpsSpsPpsTracker::kInsert);
  // The two-byte payload header is gone and each two-byte size has become a four-byte start code:
  // 17 bytes in, 3 x (4 + 3) = 21 out.
  EXPECT_EQ(fixed.bitstream, (std::vector<uint8_t>{0, 0, 0, 1, 0x40, 0x01, 1, 0, 0, 0, 1, 0x42, 0x01, 2, 0, 0, 0, 1,
                                                   0x44, 0x01, 3}));
  // Index 12 is the high byte of the third size, which turns 3 into 0x0903 = 2307 with three bytes
  // left. The packet is dropped as a whole although its first two units are intact.
  ap[12] = 9;  // the last size claims more than remains
  EXPECT_EQ(tracker.CopyAndFixBitstream(ap.data(), ap.size(), &header).action, H265VpsSpsPpsTracker::kDrop);
}

TEST(SliExtension, RoundTripsTheRecordAndRefusesOtherLengths) {
  SliRecord r;
  r.source = 1;
  r.ffdelay = 350;
  r.join = 1200;
  r.cpu = 37;
  r.mem = 61;
  for (int i = 0; i < 4; ++i) {
    // Each slot gets its own value so that swapped or shifted entries show up, and 0xFF00 + i puts
    // something in both bytes of the phone values.
    r.watch[i] = uint16_t(10 + i);
    r.phone[i] = uint16_t(0xFF00 + i);
  }
  uint8_t buf[24];
  SliExtension::Write(buf, r);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 1);
  // Multi-byte values are stored high byte first: 350 is 0x015E, so buf[2] is 1. Source, delay and
  // join take two bytes each, cpu and mem one each, and the two arrays eight each, 24 in all.
  EXPECT_EQ(buf[2], 350 >> 8);
  EXPECT_EQ(buf[6], 37);
  EXPECT_EQ(buf[16], 0xFF);
  SliRecord back;
  ASSERT_TRUE(SliExtension::Parse(buf, &back));
  EXPECT_EQ(back, r);
  std::vector<uint8_t> v(buf, buf + 24);
  for (size_t n : {size_t(23), size_t(25)}) {
    v.resize(n, 0);
    EXPECT_FALSE(SliExtension::Parse(v, &back)) << n;
  }
  SliRecord phone = SliExtension::FromPhone(70000, 45);
  // Values wider than 16 bits wrap and are not clamped: 70000 - 65536 = 4464.
  EXPECT_EQ(phone.phone[0], 4464);
  EXPECT_EQ(phone.phone[1], 45);
  EXPECT_EQ(phone.source, 0);
}

}  // namespace
}  // namespace webrtc
