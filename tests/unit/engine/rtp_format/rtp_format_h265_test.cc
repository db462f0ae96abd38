/*
 * Runs H.265 frames through the packetizer and hand-built RTP payloads through the depacketizer.
 * On the sending side a NAL unit goes out alone if it fits the room of its position, and otherwise
 * as FU fragments. On the receiving side single units, aggregation packets (AP) and fragments
 * yield a frame type, a size and parameter set ids. A parse that fails and an id that cannot be
 * read are told apart by the return value, and the log text is compared through a capturing sink.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h265.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h265.h"
#include "unit/engine/h265/h265_test_streams.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

using Limits = RtpPacketizer::PayloadSizeLimits;

std::vector<uint8_t> AnnexB(const std::vector<std::vector<uint8_t>>& nalus) {
  std::vector<uint8_t> out;
  for (const auto& nalu : nalus) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nalu.begin(), nalu.end());
  }
  return out;
}

// The size must be at least 2, the length of an H.265 NAL header. The first byte holds the type
// shifted left by one, so 0x26 is type 19 (IDR) and 0x02 is type 1 (trailing picture).
std::vector<uint8_t> Nalu(uint8_t header0, size_t size, uint8_t fill = 0xA5) {
  std::vector<uint8_t> nalu(size, fill);
  nalu[0] = header0;
  nalu[1] = 0x01;
  return nalu;
}

// Collects log lines for as long as it lives and then puts the previous sink back. The installed
// sink holds a pointer to this object, so a capture must stay where it was constructed, and nested
// captures must end in reverse order.
class LogCapture {
 public:
  LogCapture() {
    // The call hands back the sink it replaces, which the destructor needs.
    previous_ = SetBitstreamLogSink([this](BitstreamLogSeverity, const char*,
                                           const std::string& text) { lines.push_back(text); });
  }
  ~LogCapture() { SetBitstreamLogSink(previous_); }
  std::vector<std::string> lines;

 private:
  BitstreamLogSink previous_;
};

TEST(RtpPacketizerH265Test, FragmentsLargeIdrAboutEqually) {
  std::vector<uint8_t> frame = AnnexB({Nalu(0x26, 1500)});
  RtpPacketizerH265 packetizer(frame, {1200, 0, 0, 0}, H265PacketizationMode::NonInterleaved);
  auto packets = test::DrainPacketizer(&packetizer);
  ASSERT_EQ(packets.size(), 2u);
  // The two-byte NAL header is dropped and 1498 bytes remain. With 1200 - 3 = 1197 bytes of room
  // two fragments are needed, and they share the body evenly, 749 each, rather than as 1197 and
  // 301.
  EXPECT_EQ(packets[0].payload.size(), 3u + 749u);
  EXPECT_EQ(packets[1].payload.size(), 3u + 749u);
  // 0x62 is type 49 (FU) shifted left by one. The third byte has the start bit 0x80 or the end bit
  // 0x40 with the original type 19 (0x13), giving 0x93 and 0x53.
  EXPECT_EQ(std::vector<uint8_t>(packets[0].payload.begin(), packets[0].payload.begin() + 3),
            (std::vector<uint8_t>{0x62, 0x01, 0x93}));
  EXPECT_EQ(std::vector<uint8_t>(packets[1].payload.begin(), packets[1].payload.begin() + 3),
            (std::vector<uint8_t>{0x62, 0x01, 0x53}));
  EXPECT_FALSE(packets[0].marker);
  EXPECT_TRUE(packets[1].marker);
}

TEST(RtpPacketizerH265Test, ParameterSetsAndSliceGoAsSingleNalUnits) {
  std::vector<std::vector<uint8_t>> nalus = {Nalu(0x40, 20), Nalu(0x42, 40), Nalu(0x44, 8),
                                             Nalu(0x26, 100)};
  std::vector<uint8_t> frame = AnnexB(nalus);
  RtpPacketizerH265 packetizer(frame, {1200, 0, 0, 0}, H265PacketizationMode::NonInterleaved);
  auto packets = test::DrainPacketizer(&packetizer);
  // The four units total 168 bytes and would fit in one packet, yet each is sent alone: this
  // packetizer is not expected to aggregate them.
  ASSERT_EQ(packets.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(packets[i].payload, nalus[i]);
    EXPECT_EQ(packets[i].marker, i == 3);
  }
}

TEST(RtpPacketizerH265Test, CapacityBoundaryPerPosition) {
  // Capacity of each NAL unit: single, first, middle and last reductions.
  const Limits limits = {100, 10, 20, 30};
  struct Case {
    size_t count;
    size_t index;
    size_t capacity;
  } cases[] = {{1, 0, 70}, {3, 0, 90}, {3, 1, 100}, {3, 2, 80}};
  for (const Case& c : cases) {
    // At exactly its capacity the unit stays whole; one byte more splits it in two and adds one
    // packet.
    for (size_t extra : {0, 1}) {
      std::vector<std::vector<uint8_t>> nalus(c.count, Nalu(0x02, 5));
      nalus[c.index] = Nalu(0x02, c.capacity + extra);
      std::vector<uint8_t> frame = AnnexB(nalus);
      RtpPacketizerH265 packetizer(frame, limits, H265PacketizationMode::NonInterleaved);
      auto packets = test::DrainPacketizer(&packetizer);
      ASSERT_FALSE(packets.empty());
      EXPECT_EQ(packets.size(), c.count + extra) << c.count << " " << c.index;
      // Every packet fits its own limit.
      for (size_t i = 0; i < packets.size(); ++i) {
        // Room is judged by the final packet positions. A lone unit of 71 bytes becomes two
        // fragments, which then fall under the first and last reductions instead of the single
        // one.
        int room = limits.max_payload_len;
        if (packets.size() == 1) room -= limits.single_packet_reduction_len;
        else if (i == 0) room -= limits.first_packet_reduction_len;
        else if (i == packets.size() - 1) room -= limits.last_packet_reduction_len;
        EXPECT_LE(packets[i].payload.size(), static_cast<size_t>(room));
      }
    }
  }
}

TEST(RtpPacketizerH265Test, FrameWithAnUnsplittableNaluIsNotSentAtAll) {
  // Room for the FU header only: the large slice cannot be split, so nothing of the frame goes
  // out (rather than a frame that looks complete without its slice).
  LogCapture log;
  // The three-byte unit would fit by itself, which shows that the whole frame is dropped and not
  // just the slice.
  std::vector<uint8_t> frame = AnnexB({Nalu(0x40, 3), Nalu(0x26, 50)});
  RtpPacketizerH265 packetizer(frame, {3, 0, 0, 0}, H265PacketizationMode::NonInterleaved);
  EXPECT_EQ(packetizer.NumPackets(), 0u);
  RtpPayloadBuffer buffer;
  EXPECT_FALSE(packetizer.NextPacket(&buffer));
  ASSERT_EQ(log.lines.size(), 1u);
}

TEST(RtpPacketizerH265Test, NoRoomInTheRtpPacketFailsThePacket) {
  std::vector<uint8_t> frame = AnnexB({Nalu(0x26, 100)});
  RtpPacketizerH265 packetizer(frame, {1200, 0, 0, 0}, H265PacketizationMode::NonInterleaved);
  // The buffer is one byte smaller than the 100-byte unit. The failed call does not use the packet
  // up: it is still counted afterwards.
  RtpPayloadBuffer small(99);
  EXPECT_FALSE(packetizer.NextPacket(&small));
  EXPECT_EQ(packetizer.NumPackets(), 1u);
}

TEST(RtpPacketizerH265DeathTest, RejectsUnknownMode) {
  std::vector<uint8_t> frame = AnnexB({Nalu(0x26, 10)});
  // The cast makes a mode value with no matching enumerator. The expected text is the condition of
  // the check that ends the process.
  EXPECT_DEATH(RtpPacketizerH265(frame, {}, static_cast<H265PacketizationMode>(2)),
               "packetization_mode == H265PacketizationMode::NonInterleaved");
}

TEST(VideoRtpDepacketizerH265Test, FuStartOfCraRestoresHeader) {
  // CRA (21): header 0x2a 0x01. Slice: first_slice 1, no_output 0, pps id ue(3) = 00100.
  const uint8_t fu[] = {0x62, 0x01, 0x80 | 21, 0b10001000, 0xEE};
  VideoRtpDepacketizerH265 depacketizer;
  auto parsed = depacketizer.Parse(fu);
  ASSERT_TRUE(parsed);
  // The three FU bytes become a two-byte NAL header again: 21 << 1 = 0x2a, followed by the
  // unchanged second byte.
  EXPECT_EQ(parsed->video_payload, (std::vector<uint8_t>{0x2a, 0x01, 0b10001000, 0xEE}));
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
  EXPECT_TRUE(parsed->video_header.is_first_packet_in_frame);
  EXPECT_EQ(parsed->video_header.codec, kVideoCodecH265);
  const auto& h265 = std::get<RTPVideoHeaderH265>(parsed->video_header.video_type_header);
  EXPECT_EQ(h265.nalu_type, 21);
  EXPECT_EQ(h265.packetization_type, kH265FU);
  ASSERT_EQ(h265.nalus_length, 1u);
  EXPECT_EQ(h265.nalus[0].type, 21);
  EXPECT_EQ(h265.nalus[0].pps_id, 3);
  // A slice names just its PPS, so the SPS id keeps the value -1 for unknown.
  EXPECT_EQ(h265.nalus[0].sps_id, -1);

  // A middle fragment of a trailing picture: body only, delta, not first.
  const uint8_t middle[] = {0x62, 0x01, 0x01, 0x11, 0x22};
  parsed = depacketizer.Parse(middle);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_payload, (std::vector<uint8_t>{0x11, 0x22}));
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameDelta);
  EXPECT_FALSE(parsed->video_header.is_first_packet_in_frame);
  // No NAL unit starts in a middle fragment, so there is no entry to hold ids.
  EXPECT_EQ(std::get<RTPVideoHeaderH265>(parsed->video_header.video_type_header).nalus_length,
            0u);
}

TEST(VideoRtpDepacketizerH265Test, HeaderOnlyFuStart) {
  LogCapture log;
  // The start fragment ends before any slice data. The packet is still accepted and its NAL header
  // restored, but the PPS id stays unknown and a line is logged.
  const uint8_t fu[] = {0x62, 0x01, 0x80 | 1};
  VideoRtpDepacketizerH265 depacketizer;
  auto parsed = depacketizer.Parse(fu);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_payload, (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_EQ(std::get<RTPVideoHeaderH265>(parsed->video_header.video_type_header).nalus[0].pps_id,
            -1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "Failed to parse PPS from first fragment of FU NAL unit with original type: 1");
}

TEST(VideoRtpDepacketizerH265Test, ApWithParameterSetsIsAKeyFrameWithTheSpsSize) {
  // The ids 1, 2 and 5 differ, so that one stored in the wrong field is noticed.
  test::SpsFields sps_fields;
  sps_fields.vps_id = 1;
  sps_fields.sps_id = 2;
  sps_fields.conformance_window = true;
  sps_fields.conf_bottom = 4;
  std::vector<std::vector<uint8_t>> nalus = {
      {0x40, 0x01, 0x1C, 0x01},  // VPS id 1
      test::HevcNalu(33, test::SpsRbsp(sps_fields)),
      test::HevcNalu(34, test::PpsRbsp({.pps_id = 5, .sps_id = 2}))};
  // 0x60 is type 48 (AP) shifted left by one. Each unit then follows a 16-bit size, high byte
  // first.
  std::vector<uint8_t> ap = {0x60, 0x01};
  for (const auto& nalu : nalus) {
    ap.push_back(static_cast<uint8_t>(nalu.size() >> 8));
    ap.push_back(static_cast<uint8_t>(nalu.size()));
    ap.insert(ap.end(), nalu.begin(), nalu.end());
  }
  VideoRtpDepacketizerH265 depacketizer;
  auto parsed = depacketizer.Parse(ap);
  ASSERT_TRUE(parsed);
  // An AP is passed on whole, with its header and size fields, whereas a fragment has its FU
  // header taken off.
  EXPECT_EQ(parsed->video_payload, ap);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
  EXPECT_EQ(parsed->video_header.width, 1920);
  EXPECT_EQ(parsed->video_header.height, 1080);
  const auto& h265 = std::get<RTPVideoHeaderH265>(parsed->video_header.video_type_header);
  EXPECT_EQ(h265.nalu_type, 48);
  EXPECT_EQ(h265.packetization_type, kH265AP);
  ASSERT_EQ(h265.nalus_length, 3u);
  EXPECT_EQ(h265.nalus[0].vps_id, 1);
  // The SPS carries the VPS id as well as its own; the PPS below carries the SPS id but no VPS id,
  // which therefore stays -1.
  EXPECT_EQ(h265.nalus[1].vps_id, 1);
  EXPECT_EQ(h265.nalus[1].sps_id, 2);
  EXPECT_EQ(h265.nalus[2].sps_id, 2);
  EXPECT_EQ(h265.nalus[2].pps_id, 5);
  EXPECT_EQ(h265.nalus[2].vps_id, -1);

  // The last size field claiming one byte too many.
  std::vector<uint8_t> broken = ap;
  // Steps back over the last unit and its two size bytes; the low byte of the size is then raised.
  size_t last_size_field = broken.size() - nalus[2].size() - 2;
  broken[last_size_field + 1] += 1;
  EXPECT_FALSE(depacketizer.Parse(broken));
}

TEST(VideoRtpDepacketizerH265Test, MalformedPacketsTable) {
  // Payloads that must be refused, with the log line for each: no data, an FU without its third
  // byte, then APs with a size but no unit, a stray byte after the last unit and a unit shorter
  // than a NAL header. The single byte 0x44 is no AP but gets the same message, and the last case
  // nests an FU in an AP.
  struct Case {
    std::vector<uint8_t> payload;
    const char* error;
  } cases[] = {
      {{}, "Empty payload."},
      {{0x62, 0x01}, "FU-A NAL units truncated."},
      {{0x60, 0x01, 0x00, 0x01}, "AP header truncated."},
      {{0x60, 0x01, 0x00, 0x02, 0x02, 0x01, 0x00}, "AP packet with incorrect NALU packet lengths."},
      {{0x60, 0x01, 0x00, 0x01, 0x02}, "AP packet too short"},
      {{0x44}, "AP packet too short"},
      {{0x60, 0x01, 0x00, 0x02, 0x62, 0x01}, "Unexpected AP or FU received."},
  };
  VideoRtpDepacketizerH265 depacketizer;
  for (const Case& c : cases) {
    // A new capture per case keeps the count at one line, whatever earlier cases logged.
    LogCapture log;
    EXPECT_FALSE(depacketizer.Parse(c.payload)) << c.error;
    ASSERT_EQ(log.lines.size(), 1u) << c.error;
    EXPECT_EQ(log.lines[0], c.error);
  }
}

TEST(VideoRtpDepacketizerH265Test, ElevenNalusKeepTenAndWarnOnce) {
  std::vector<uint8_t> ap = {0x60, 0x01};
  // Each entry is a size of 2 and a bare header of type 39.
  for (int i = 0; i < 11; ++i) ap.insert(ap.end(), {0x00, 0x02, 0x4E, 0x01});  // SEI
  LogCapture log;
  VideoRtpDepacketizerH265 depacketizer;
  auto parsed = depacketizer.Parse(ap);
  ASSERT_TRUE(parsed);
  // The eleventh unit loses its entry in the list of ids, but the packet itself is accepted.
  EXPECT_EQ(std::get<RTPVideoHeaderH265>(parsed->video_header.video_type_header).nalus_length,
            10u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "Received packet containing more than 10 NAL units. Will not keep track sps and pps "
            "ids for all of them.");
}

TEST(VideoRtpDepacketizerH265Test, SingleSlicesAndFailedSps) {
  VideoRtpDepacketizerH265 depacketizer;
  // The bits are two flags, 1 and 0, then 00110, which reads as 6 - 1 = 5.
  const uint8_t idr[] = {0x26, 0x01, 0b10001100};
  auto parsed = depacketizer.Parse(idr);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
  EXPECT_EQ(std::get<RTPVideoHeaderH265>(parsed->video_header.video_type_header).nalus[0].pps_id,
            5);
  // A trailing picture has one flag fewer before the PPS id than an IDR, so the same code 00110
  // starts one bit earlier.
  const uint8_t trail[] = {0x02, 0x01, 0b10011000};
  parsed = depacketizer.Parse(trail);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameDelta);
  // An SPS that cannot be read still makes a key frame, with ids left at -1.
  LogCapture log;
  const uint8_t bad_sps[] = {0x42, 0x01, 0x01};
  parsed = depacketizer.Parse(bad_sps);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
  EXPECT_EQ(std::get<RTPVideoHeaderH265>(parsed->video_header.video_type_header).nalus[0].sps_id,
            -1);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Failed to parse SPS and VPS id from SPS slice."});
}

}  // namespace
}  // namespace webrtc
