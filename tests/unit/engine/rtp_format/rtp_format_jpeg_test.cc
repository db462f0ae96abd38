/*
 * Splits JPEG files into RTP payloads with an eight-byte header and parses such payloads back. The
 * header carries a 24-bit fragment offset, by which the receiver knows the first packet, and the
 * picture size in units of eight pixels. Sizes that are not multiples of eight therefore come back
 * rounded down. The file bytes themselves pass through unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_jpeg.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_jpeg.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

RTPVideoHeader SizedHeader(uint16_t width, uint16_t height) {
  RTPVideoHeader header;
  header.width = width;
  header.height = height;
  return header;
}

// Reads the offset from bytes 1 to 3, high byte first; byte 0 is a separate field.
uint32_t FragmentOffset(const std::vector<uint8_t>& payload) {
  return (uint32_t{payload[1]} << 16) | (uint32_t{payload[2]} << 8) | payload[3];
}

TEST(RtpPacketizerJpegTest, ThreePiecesWithOffsetsAndSize) {
  std::vector<uint8_t> file(3000);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
  RtpPacketizerJpeg packetizer(file, {1200, 0, 0, 0}, SizedHeader(1280, 720));
  auto packets = test::DrainPacketizer(&packetizer);
  ASSERT_EQ(packets.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& p = packets[i].payload;
    // Each packet has 1200 - 8 = 1192 bytes of room, so 3000 bytes need three packets. They are
    // cut evenly at 1000 bytes, not as 1192, 1192 and 616.
    ASSERT_EQ(p.size(), 8u + 1000u);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(FragmentOffset(p), 1000 * i);
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(p[5], 50);
    // 1280 / 8 = 160 and 720 / 8 = 90.
    EXPECT_EQ(p[6], 160);
    EXPECT_EQ(p[7], 90);
    EXPECT_TRUE(std::equal(p.begin() + 8, p.end(), file.begin() + 1000 * i));
    EXPECT_EQ(packets[i].marker, i == 2);
  }
}

TEST(RtpPacketizerJpegTest, SinglePacketAndOddWidth) {
  std::vector<uint8_t> file(100, 0x11);
  RtpPacketizerJpeg packetizer(file, {1200, 0, 0, 0}, SizedHeader(1078, 600));
  auto packets = test::DrainPacketizer(&packetizer);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(FragmentOffset(packets[0].payload), 0u);
  EXPECT_TRUE(packets[0].marker);
  // 1078 / 8 is 134.75 and is stored as 134, so the receiver sees 134 * 8 = 1072. The height of
  // 600 divides evenly and survives.
  EXPECT_EQ(packets[0].payload[6], 134);
  VideoRtpDepacketizerJpeg depacketizer;
  auto parsed = depacketizer.Parse(packets[0].payload);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_header.width, 1072);
  EXPECT_EQ(parsed->video_header.height, 600);
  EXPECT_EQ(parsed->video_payload, file);
}

TEST(RtpPacketizerJpegTest, NoRoomWarnsOnlyForOddSizes) {
  std::vector<std::string> lines;
  BitstreamLogSink previous = SetBitstreamLogSink(
      [&](BitstreamLogSeverity, const char*, const std::string& text) { lines.push_back(text); });
  std::vector<uint8_t> file(100);
  // The limit is used up by the header, so neither file gives a packet; an odd width additionally
  // logs a line.
  RtpPacketizerJpeg even(file, {8, 0, 0, 0}, SizedHeader(640, 480));
  EXPECT_EQ(even.NumPackets(), 0u);
  EXPECT_TRUE(lines.empty());
  RtpPacketizerJpeg odd(file, {8, 0, 0, 0}, SizedHeader(641, 480));
  EXPECT_EQ(odd.NumPackets(), 0u);
  EXPECT_EQ(lines, std::vector<std::string>{"Invalid image size: 641 x 480"});
  SetBitstreamLogSink(previous);
}

TEST(VideoRtpDepacketizerJpegTest, FirstPacketIsOffsetZeroOnly) {
  VideoRtpDepacketizerJpeg depacketizer;
  // The offset is 0x0003E8 = 1000, so this is not the first packet, yet it is a key frame like the
  // first.
  const uint8_t later[] = {0, 0, 0x03, 0xE8, 0, 50, 160, 90, 0xAA};
  auto parsed = depacketizer.Parse(later);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->video_header.is_first_packet_in_frame);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
  EXPECT_EQ(parsed->video_header.codec, kVideoCodecJPEG);
  EXPECT_EQ(parsed->video_payload, std::vector<uint8_t>{0xAA});
  const uint8_t header_only[] = {7, 0, 0, 0, 9, 9, 1, 1};  // Type-specific, Type, Q ignored
  parsed = depacketizer.Parse(header_only);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->video_header.is_first_packet_in_frame);
  EXPECT_TRUE(parsed->video_payload.empty());

  std::vector<std::string> lines;
  BitstreamLogSink previous = SetBitstreamLogSink(
      [&](BitstreamLogSeverity, const char*, const std::string& text) { lines.push_back(text); });
  EXPECT_FALSE(depacketizer.Parse({}));
  // One byte short of the header.
  const uint8_t seven[] = {0, 0, 0, 0, 0, 50, 1};
  EXPECT_FALSE(depacketizer.Parse(seven));
  EXPECT_EQ(lines, (std::vector<std::string>{"Empty payload.", "Invalid payload size: 7"}));
  SetBitstreamLogSink(previous);
}

}  // namespace
}  // namespace webrtc
