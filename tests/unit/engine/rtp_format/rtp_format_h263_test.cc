/*
 * Cuts H.263 pictures into RTP payloads and parses payloads back, checking the two-byte payload
 * header, the packet sizes and the picture header fields. The two zero bytes that open a picture
 * are not sent: the P bit (0x04) in the first packet stands for them, and the depacketizer puts
 * them back. Packetizer tests therefore compare against the picture from byte 2 on, while
 * depacketizer tests expect the zeros in the output. Hand-built bit strings cover the extended
 * picture header, whose fields do not fall on byte boundaries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h263/h263_common.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h263.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h263.h"
#include "unit/engine/rtp_format/rtp_format_test_helpers.h"

namespace webrtc {
namespace {

// Builds a picture whose first two bytes are zero, as the packetizer drops them and the P bit
// implies them. The other bytes step by 7 modulo 256, so a chunk taken from a slightly wrong
// offset does not compare equal.
std::vector<uint8_t> Picture(size_t size) {
  std::vector<uint8_t> picture(size);
  for (size_t i = 0; i < size; ++i) picture[i] = static_cast<uint8_t>(i * 7 + 1);
  if (size > 0) picture[0] = 0;
  if (size > 1) picture[1] = 0;
  return picture;
}

TEST(H263CommonTest, Rfc4629HeaderRoundTrip) {
  H263::Rfc4629Header header{0x15, 1, 1, 0x2A, 5};
  uint8_t bytes[2];
  H263::WriteRfc4629Header(header, bytes);
  // PLEN straddles the two bytes: 0x2A is 101010 in binary, so its top bit ends the first byte and
  // the other five bits open the second. With the other fields the first byte is 0xA8 | 0x04 |
  // 0x02 | 0x01 = 0xAF.
  EXPECT_EQ(bytes[0], (0x15 << 3) | 0x04 | 0x02 | (0x2A >> 5));
  H263::Rfc4629Header parsed = H263::ParseRfc4629Header(bytes);
  EXPECT_EQ(parsed.rr, 0x15);
  EXPECT_EQ(parsed.p, 1);
  EXPECT_EQ(parsed.v, 1);
  EXPECT_EQ(parsed.plen, 0x2A);
  EXPECT_EQ(parsed.pebit, 5);
}

TEST(RtpPacketizerH263Test, CutsInOrderIntoFullChunks) {
  std::vector<uint8_t> picture = Picture(2502);
  RtpPacketizerH263 packetizer(picture, {1200, 0, 0, 0});
  auto packets = test::DrainPacketizer(&packetizer);
  ASSERT_EQ(packets.size(), 3u);
  // Without its two zero bytes the picture has 2500 bytes to send, and each packet has 1200 - 2 =
  // 1198 bytes of room after the header: 1198 + 1198 + 104 = 2500.
  const size_t sizes[] = {1198, 1198, 104};
  // Starts past the two zero bytes, which no packet carries.
  size_t offset = 2;
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(packets[i].payload.size(), 2 + sizes[i]);
    EXPECT_EQ(packets[i].payload[0], i == 0 ? 0x04 : 0x00);
    EXPECT_EQ(packets[i].payload[1], 0x00);
    EXPECT_TRUE(std::equal(packets[i].payload.begin() + 2, packets[i].payload.end(),
                           picture.begin() + offset));
    offset += sizes[i];
    EXPECT_EQ(packets[i].marker, i == 2);
  }
}

TEST(RtpPacketizerH263Test, TinyPictures) {
  std::vector<uint8_t> two = Picture(2);
  // A two-byte picture has nothing left once the zeros are dropped, so there is no packet at all,
  // not even one with a bare header.
  RtpPacketizerH263 none(two, {});
  EXPECT_EQ(none.NumPackets(), 0u);
  std::vector<uint8_t> three = Picture(3);
  RtpPacketizerH263 one(three, {});
  auto packets = test::DrainPacketizer(&one);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].payload, (std::vector<uint8_t>{0x04, 0x00, three[2]}));
  EXPECT_TRUE(packets[0].marker);
}

TEST(RtpPacketizerH263Test, HonoursEveryReduction) {
  // Each packet stays within the room its position has; the bytes still add up.
  const RtpPacketizer::PayloadSizeLimits limits_table[] = {
      {100, 10, 0, 0}, {100, 0, 30, 0}, {100, 0, 0, 50}, {100, 5, 40, 20}, {3, 0, 0, 0}};
  // The limits are the maximum followed by the reductions for the first, the last and a single
  // packet. The entry with a maximum of 3 leaves one picture byte per packet, so 1000 bytes need
  // 998 packets.
  for (const auto& limits : limits_table) {
    for (size_t size : {3, 50, 99, 100, 101, 250, 1000}) {
      std::vector<uint8_t> picture = Picture(size);
      RtpPacketizerH263 packetizer(picture, limits);
      auto packets = test::DrainPacketizer(&packetizer);
      ASSERT_FALSE(packets.empty());
      // Seeded with the two zeros that the P bit implies, so that the joined bytes can equal the
      // whole picture.
      std::vector<uint8_t> joined = {0, 0};
      for (size_t i = 0; i < packets.size(); ++i) {
        int room = limits.max_payload_len;
        // A lone packet is both first and last, yet takes its own reduction instead of the sum of
        // those two. With {100, 5, 40, 20} its room is 80, not 55.
        if (packets.size() == 1) room -= limits.single_packet_reduction_len;
        else if (i == 0) room -= limits.first_packet_reduction_len;
        else if (i == packets.size() - 1) room -= limits.last_packet_reduction_len;
        EXPECT_LE(packets[i].payload.size(), static_cast<size_t>(room))
            << size << " packet " << i;
        EXPECT_GT(packets[i].payload.size(), 2u);
        joined.insert(joined.end(), packets[i].payload.begin() + 2, packets[i].payload.end());
      }
      EXPECT_EQ(joined, picture);
    }
  }
  // No room for a byte after the header: nothing.
  std::vector<uint8_t> picture = Picture(10);
  RtpPacketizerH263 packetizer(picture, {2, 0, 0, 0});
  EXPECT_EQ(packetizer.NumPackets(), 0u);
}

// One source format and coding type, packed in the byte that follows the start code and temporal
// reference, with the size and frame type expected from it. A size of 0 x 0 means that the format
// gives none.
struct PictureHeaderCase {
  uint8_t ptype_byte;
  uint16_t width;
  uint16_t height;
  VideoFrameType type;
};

TEST(VideoRtpDepacketizerH263Test, PictureHeaderTable) {
  const PictureHeaderCase cases[] = {
      {0x0C, 352, 288, VideoFrameType::kVideoFrameKey},    // CIF INTRA
      {0x0E, 352, 288, VideoFrameType::kVideoFrameDelta},  // CIF INTER
      {0x08, 176, 144, VideoFrameType::kVideoFrameKey},    // QCIF
      {0x04, 128, 96, VideoFrameType::kVideoFrameKey},     // sub-QCIF
      {0x10, 704, 576, VideoFrameType::kVideoFrameKey},    // 4CIF
      {0x14, 1408, 1152, VideoFrameType::kVideoFrameKey},  // 16CIF
      {0x00, 0, 0, VideoFrameType::kVideoFrameKey},        // forbidden
  };
  VideoRtpDepacketizerH263 depacketizer;
  for (const PictureHeaderCase& c : cases) {
    // After the payload header, 0x80 0x02 completes the start code and holds the temporal
    // reference and the first two PTYPE bits. The next byte has three flags, three bits of source
    // format and the coding bit: 0x0E is 000 011 1 0, so format 3 (CIF) and INTER.
    const uint8_t payload[] = {0x04, 0x00, 0x80, 0x02, c.ptype_byte, 0x55};
    auto parsed = depacketizer.Parse(payload);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->video_payload,
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x02, c.ptype_byte, 0x55}));
    EXPECT_TRUE(parsed->video_header.is_first_packet_in_frame);
    EXPECT_EQ(parsed->video_header.codec, kVideoCodecH263);
    // The braces widen the byte to int so that a failure prints a number and not a character.
    EXPECT_EQ(parsed->video_header.width, c.width) << int{c.ptype_byte};
    EXPECT_EQ(parsed->video_header.height, c.height) << int{c.ptype_byte};
    EXPECT_EQ(parsed->video_header.frame_type, c.type) << int{c.ptype_byte};
  }
}

// Packs a string of '0' and '1' (other characters ignored) into bytes, zero-padded.
std::vector<uint8_t> Bits(const std::string& text) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    // A byte is added just before its first bit, so out.back() exists whenever a 1 is set. Bits
    // fill from the top: "101" gives 0xA0.
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// One extended picture header, given as the bits that follow source format 111. The name is
// printed on failure, as the bit strings are hard to tell apart.
struct PlusPtypeCase {
  const char* name;
  std::string after_ptype;  // UFEP, OPPTYPE, MPPTYPE, CPM, CPFMT
  uint16_t width;
  uint16_t height;
  VideoFrameType type;
};

TEST(VideoRtpDepacketizerH263Test, PlusPtypePictureHeaders) {
  // PSC, TR 5, PTYPE with source format 111 (extended).
  const std::string head = "0000000000000000 100000 00000101 10 000 111";
  const std::string i_picture = "000 000 001", p_picture = "001 001 001", b_picture = "011 000 001";
  // OPPTYPE: source format, custom PCF, ten modes off, 1000.
  auto opptype = [](const std::string& format) { return format + " 0 0000000000 1000"; };
  // CPFMT for 640 x 360: PAR 0001, PWI 159, 1, PHI 90.
  const std::string cpfmt = "0001 010011111 1 001011010";
  // With CPM set, two more bits come before CPFMT, and a parser that does not skip them misreads
  // the size. When OPPTYPE is absent or CPFMT is cut, the size is 0 x 0 but the type still comes
  // from MPPTYPE; when MPPTYPE is cut, even the CIF size already read is not reported.
  const PlusPtypeCase cases[] = {
      {"CIF I", "001 " + opptype("011") + i_picture + " 0", 352, 288, VideoFrameType::kVideoFrameKey},
      {"QCIF P", "001 " + opptype("010") + p_picture + " 0", 176, 144, VideoFrameType::kVideoFrameDelta},
      {"custom I", "001 " + opptype("110") + i_picture + " 0 " + cpfmt, 640, 360, VideoFrameType::kVideoFrameKey},
      {"custom P, CPM", "001 " + opptype("110") + p_picture + " 1 00 " + cpfmt, 640, 360,
       VideoFrameType::kVideoFrameDelta},
      {"custom B", "001 " + opptype("110") + b_picture + " 0 " + cpfmt, 640, 360, VideoFrameType::kVideoFrameDelta},
      {"no OPPTYPE", "000 " + p_picture + " 0", 0, 0, VideoFrameType::kVideoFrameDelta},
      {"custom, CPFMT cut", "001 " + opptype("110") + i_picture + " 0 0001 0100", 0, 0,
       VideoFrameType::kVideoFrameKey},
      {"MPPTYPE cut", "001 " + opptype("011") + "00", 0, 0, VideoFrameType::kEmptyFrame},
  };
  VideoRtpDepacketizerH263 depacketizer;
  for (const PlusPtypeCase& c : cases) {
    std::vector<uint8_t> picture = Bits(head + c.after_ptype);
    std::vector<uint8_t> payload = {0x04, 0x00};
    // The payload header takes the place of the two leading zeros, as on the wire.
    payload.insert(payload.end(), picture.begin() + 2, picture.end());
    auto parsed = depacketizer.Parse(payload);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->video_payload, picture) << c.name;
    EXPECT_EQ(parsed->video_header.width, c.width) << c.name;
    EXPECT_EQ(parsed->video_header.height, c.height) << c.name;
    EXPECT_EQ(parsed->video_header.frame_type, c.type) << c.name;
  }
}

TEST(VideoRtpDepacketizerH263Test, HeaderLengthsAndShortPackets) {
  VideoRtpDepacketizerH263 depacketizer;
  // P and V: one VRC byte skipped.
  const uint8_t vrc[] = {0x06, 0x00, 0xEE, 0x80, 0x02, 0x0C};
  auto parsed = depacketizer.Parse(vrc);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_payload, (std::vector<uint8_t>{0, 0, 0x80, 0x02, 0x0C}));
  // PLEN 4: four more bytes skipped; no P: no zero bytes, no frame type.
  const uint8_t plen[] = {0x00, 0x20, 1, 2, 3, 4, 0x99};
  parsed = depacketizer.Parse(plen);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_payload, std::vector<uint8_t>{0x99});
  EXPECT_FALSE(parsed->video_header.is_first_packet_in_frame);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kEmptyFrame);

  std::vector<std::string> lines;
  // The sink refers to a local vector, so the previous sink has to be restored before this test
  // returns.
  BitstreamLogSink previous = SetBitstreamLogSink(
      [&](BitstreamLogSeverity, const char*, const std::string& text) { lines.push_back(text); });
  // One byte, or fewer bytes than the header claims: an empty packet, no log.
  const uint8_t one[] = {0x04};
  parsed = depacketizer.Parse(one);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->video_payload.empty());
  // The codec stays generic, which tells this empty result from a parsed H.263 packet.
  EXPECT_EQ(parsed->video_header.codec, kVideoCodecGeneric);
  // The header claims 0x20 >> 3 = 4 extra bytes, but one follows.
  const uint8_t short_plen[] = {0x00, 0x20, 1};
  parsed = depacketizer.Parse(short_plen);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->video_payload.empty());
  EXPECT_TRUE(lines.empty());
  // A first packet too short for PTYPE bit 9: no size, no type, nothing read past the end.
  for (size_t length = 2; length < 5; ++length) {
    std::vector<uint8_t> cut = {0x04, 0x00, 0x80, 0x02, 0x0C};
    cut.resize(length);
    parsed = depacketizer.Parse(cut);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->video_header.is_first_packet_in_frame);
    EXPECT_EQ(parsed->video_header.width, 0);
    EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kEmptyFrame);
  }
  // Here a payload with no bytes fails to parse and logs, unlike the too-short ones above.
  EXPECT_FALSE(depacketizer.Parse({}));
  EXPECT_EQ(lines, std::vector<std::string>{"Empty payload."});
  SetBitstreamLogSink(previous);
}

}  // namespace
}  // namespace webrtc
