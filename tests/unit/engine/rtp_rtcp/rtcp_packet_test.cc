/*
 * Exercises RTCP messages in both directions, by building and parsing them back and by parsing
 * hand-written bytes. Build appends to the vector it is given, so consecutive calls produce one
 * compound packet that CompoundPacket::Parse sorts into a list per message kind. Single messages
 * are parsed in two steps, CommonHeader first and then the message's own Parse on that header. The
 * failure cases separate a packet whose lengths do not add up, which is refused whole, from one
 * bad message, which is left out.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"

#include <gtest/gtest.h>

namespace webrtc::rtcp {
namespace {

TEST(RtcpCompoundPacketTest, EveryMessageKindSurvivesBuildAndParse) {
  std::vector<uint8_t> out;
  SenderReport sr;
  sr.sender_ssrc = 1;
  sr.ntp = 0x0123456789ABCDEFull;
  sr.rtp_timestamp = 90000;
  sr.sender_packet_count = 10;
  sr.sender_octet_count = 1000;
  ReportBlock block;
  block.source_ssrc = 2;
  block.fraction_lost = 25;
  // The loss count is a signed 24-bit field, so a negative value checks that the sign survives.
  block.cumulative_lost = -3;
  block.extended_high_seq_num = 0x10005;
  block.jitter = 17;
  // These are the middle 32 bits of the sender report's 64-bit NTP value above, the form in which
  // a block refers to a report.
  block.last_sr = 0x456789AB;
  block.delay_since_last_sr = 65536;
  sr.report_blocks = {block};
  sr.Build(&out);
  ReceiverReport rr;
  rr.sender_ssrc = 3;
  rr.report_blocks = {block, block};
  rr.Build(&out);
  Sdes sdes;
  // Chunks end in zero bytes up to a word boundary. The first has 4 + 2 + 4 = 10 bytes and takes 2
  // zeros; the second has 4 + 2 + 18 = 24, already aligned, and still needs a terminator, so it
  // takes 4.
  sdes.chunks = {{1, "abcd"}, {2, "cname-with-odd-len"}};
  sdes.Build(&out);
  Nack nack;
  nack.sender_ssrc = 3;
  nack.media_ssrc = 1;
  // Ids 65535, 0 and 5 lie within 16 of 65534 across the wrap and fit its bitmask as bits 0, 1 and
  // 6. Id 100 is 102 further on and needs a second entry.
  nack.packet_ids = {65534, 65535, 0, 5, 100};
  nack.Build(&out);
  Pli{3, 1}.Build(&out);
  Fir fir;
  fir.sender_ssrc = 3;
  fir.requests = {{1, 7}};
  fir.Build(&out);
  Remb remb;
  remb.sender_ssrc = 3;
  remb.bitrate_bps = 2500000;
  remb.ssrcs = {1};
  remb.Build(&out);
  Bye bye;
  bye.sender_ssrc = 1;
  bye.reason = "teardown";
  bye.Build(&out);

  auto c = CompoundPacket::Parse(out);
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(c->sender_reports.size(), 1u);
  EXPECT_EQ(c->sender_reports[0].ntp, sr.ntp);
  EXPECT_EQ(c->sender_reports[0].report_blocks[0], block);
  ASSERT_EQ(c->receiver_reports.size(), 1u);
  EXPECT_EQ(c->receiver_reports[0].report_blocks.size(), 2u);
  ASSERT_EQ(c->sdes.size(), 1u);
  EXPECT_EQ(c->sdes[0].chunks[1].cname, "cname-with-odd-len");
  ASSERT_EQ(c->nacks.size(), 1u);
  EXPECT_EQ(c->nacks[0].packet_ids, nack.packet_ids);
  ASSERT_EQ(c->plis.size(), 1u);
  EXPECT_EQ(c->plis[0].media_ssrc, 1u);
  ASSERT_EQ(c->firs.size(), 1u);
  EXPECT_EQ(c->firs[0].requests[0].seq_nr, 7);
  ASSERT_EQ(c->rembs.size(), 1u);
  // The bitrate travels as an 18-bit mantissa and an exponent, here 156250 << 4. The tolerance of
  // 25 bps allows for rounding in that form.
  EXPECT_NEAR(static_cast<double>(c->rembs[0].bitrate_bps), 2500000, 2500000 / 100000.0);
  ASSERT_EQ(c->byes.size(), 1u);
  EXPECT_EQ(c->byes[0].reason, "teardown");
}

TEST(RtcpNackTest, ParsesPidAndBitmaskFromWireBytes) {
  const uint8_t wire[] = {0x81, 205, 0x00, 0x03, 0, 0, 0, 1, 0, 0, 0, 2,
                          0x00, 0x0A, 0x80, 0x01};  // PID 10, BLP bits 0 and 15
  auto h = CommonHeader::Parse(wire);
  ASSERT_TRUE(h);
  auto nack = Nack::Parse(*h);
  ASSERT_TRUE(nack);
  // Bit n of the mask stands for PID + n + 1: bit 0 gives 11 and bit 15 gives 26.
  EXPECT_EQ(nack->packet_ids, (std::vector<uint16_t>{10, 11, 26}));
}

TEST(RtcpExtendedReportsTest, ReferenceTimeAndDlrrFromWireBytesAndBack) {
  const uint8_t wire[] = {0x80, 207, 0x00, 0x09, 0, 0, 0, 7,  // XR from SSRC 7, 9 words
                          4,    0,   0x00, 0x02,              // RRTR, 2 words
                          0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                          9,    0,   0x00, 0x00,              // an unknown empty block, skipped
                          5,    0,   0x00, 0x03,              // DLRR, one sub-block
                          0, 0, 0, 1, 0x22, 0x33, 0x44, 0x55, 0, 1, 0, 0};
  auto h = CommonHeader::Parse(wire);
  ASSERT_TRUE(h);
  auto xr = ExtendedReports::Parse(*h);
  ASSERT_TRUE(xr);
  EXPECT_EQ(xr->sender_ssrc, 7u);
  EXPECT_EQ(xr->rrtr_ntp, 0x1122334455667788u);
  ASSERT_EQ(xr->dlrr.size(), 1u);
  EXPECT_EQ(xr->dlrr[0].ssrc, 1u);
  EXPECT_EQ(xr->dlrr[0].last_rr, 0x22334455u);
  EXPECT_EQ(xr->dlrr[0].delay_since_last_rr, 0x10000u);  // one second
  std::vector<uint8_t> built;
  xr->Build(&built);
  auto again = CompoundPacket::Parse(built);
  ASSERT_TRUE(again && again->extended_reports.size() == 1);
  EXPECT_EQ(again->extended_reports[0].rrtr_ntp, xr->rrtr_ntp);
  EXPECT_EQ(again->extended_reports[0].dlrr[0].delay_since_last_rr, 0x10000u);
  // A block longer than the packet makes the packet unreadable.
  std::vector<uint8_t> cut(wire, wire + sizeof(wire));
  // Byte 11 is the low length byte of the first block. Nine words would run 36 bytes from offset
  // 12 to 48, past the 40-byte packet, while the outer header stays intact and still parses.
  cut[11] = 0x09;
  h = CommonHeader::Parse(cut);
  ASSERT_TRUE(h);
  EXPECT_FALSE(ExtendedReports::Parse(*h));
}

TEST(RtcpTransportFeedbackTest, LossAndLargeDeltasRoundTrip) {
  TransportFeedback fb;
  fb.sender_ssrc = 9;
  fb.media_ssrc = 8;
  // Arrival times here are multiples of 250 us, the resolution of the deltas, so the round trip
  // can be compared exactly.
  fb.SetBase(65530, 1000000);
  ASSERT_TRUE(fb.AddReceivedPacket(65530, 1000000));
  ASSERT_TRUE(fb.AddReceivedPacket(65533, 1000250));  // two lost
  // The gap of 99750 us is 399 ticks, too many for a one-byte delta, and the next one is -4 ticks;
  // both need the signed two-byte form.
  ASSERT_TRUE(fb.AddReceivedPacket(2, 1100000));      // wraps; large delta
  ASSERT_TRUE(fb.AddReceivedPacket(3, 1099000));      // negative delta
  EXPECT_FALSE(fb.AddReceivedPacket(1, 1200000));     // out of order
  std::vector<uint8_t> out;
  fb.Build(&out);
  auto c = CompoundPacket::Parse(out);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->transport_feedbacks.size(), 1u);
  const auto& got = c->transport_feedbacks[0];
  EXPECT_EQ(got.base_sequence(), 65530);
  // The count includes lost packets: 65530 to 65535 are six and 0 to 3 are four. The refused
  // packet 1 must not add to the received ones.
  EXPECT_EQ(got.packet_status_count(), 10);
  ASSERT_EQ(got.received_packets().size(), 4u);
  const uint16_t seqs[] = {65530, 65533, 2, 3};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got.received_packets()[i].sequence_number, seqs[i]);
    EXPECT_EQ(got.received_packets()[i].arrival_time_us,
              fb.received_packets()[i].arrival_time_us);
  }
}

TEST(RtcpCompoundPacketTest, RejectsBrokenTilingAndSkipsBadMessages) {
  EXPECT_FALSE(CompoundPacket::Parse(std::vector<uint8_t>{}));
  // The length field of 6 claims 28 bytes where 6 are present.
  EXPECT_FALSE(CompoundPacket::Parse(std::vector<uint8_t>{0x80, 200, 0x00, 0x06, 0, 0}));
  // A PLI too short for its SSRCs is dropped, the packet still parses.
  auto c = CompoundPacket::Parse(std::vector<uint8_t>{0x81, 206, 0x00, 0x01, 0, 0, 0, 1});
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->plis.empty());
  // The second byte decides: 200 is an RTCP packet type, while 96 reads as an RTP payload type.
  EXPECT_TRUE(IsRtcpPacket(std::vector<uint8_t>{0x81, 200, 0, 0}));
  EXPECT_FALSE(IsRtcpPacket(std::vector<uint8_t>{0x80, 96, 0, 0}));
}

}  // namespace
}  // namespace webrtc::rtcp
