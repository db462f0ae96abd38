/*
 * Checks how a message is packed into an SEI NAL unit and read back, how the queue hands messages
 * to encoded frames, and how the session connects both ends. A unit holds a 4-byte start code, a
 * header of one byte for H.264 or two for H.265, the payload type 5, the size bytes, a 16-byte
 * tag, the message and a final 0x80. With one size byte and no escapes this makes the message
 * length plus 24 for H.264 and plus 25 for H.265.
 */
#include <gtest/gtest.h>

#include <array>

#include "sdk/MirelRtcRoom/common/RtcSeiMessageCtr.h"
#include "unit/sdk/session/SessionTestSupport.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(RtcSeiMessageCtr, H264AbcIsLaidOutExactly) {
  std::array<uint8_t, 1400> buf{};
  ASSERT_EQ(RtcSeiMessageCtr::createH264SEI(buf, bytes("abc")), 27);
  // The size 0x13 is 19, the 16 bytes of the tag and the 3 of "abc".
  std::vector<uint8_t> expected = {0, 0, 0, 1, 0x06, 0x05, 0x13};
  expected.insert(expected.end(), std::begin(RtcSeiMessageCtr::kKindTag), std::end(RtcSeiMessageCtr::kKindTag));
  expected.insert(expected.end(), {0x61, 0x62, 0x63, 0x80});
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 27), expected);
  ASSERT_EQ(RtcSeiMessageCtr::createH265SEI(buf, bytes("abc")), 28);
  EXPECT_EQ(buf[4], 0x4E);
  EXPECT_EQ(buf[5], 0x01);
  EXPECT_EQ(buf[6], 0x05);
}

TEST(RtcSeiMessageCtr, SizeBytesAndRoundTrip) {
  struct Case {
    size_t length;
    std::vector<uint8_t> size;
  };
  // The size covers the tag as well and is written as 0xFF for each full 255, then the rest. 238 +
  // 16 = 254 fits in one byte, 239 + 16 = 255 needs 0xFF and 0x00, and 600 + 16 = 616 is 255 + 255
  // + 106.
  for (const Case& c : std::vector<Case>{{238, {0xFE}}, {239, {0xFF, 0x00}}, {1, {0x11}}, {600, {0xFF, 0xFF, 0x6A}}}) {
    std::array<uint8_t, 1400> buf{};
    std::vector<uint8_t> msg(c.length, 0x41);
    const int32_t n = RtcSeiMessageCtr::createH264SEI(buf, msg);
    // The 24 already includes one size byte, hence the minus 1.
    ASSERT_EQ(n, static_cast<int32_t>(c.length + 24 + c.size.size() - 1)) << c.length;
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 6, buf.begin() + 6 + c.size.size()), c.size) << c.length;
    // The decoder hands over the NAL unit without its start code and trailing byte kept.
    auto payload = RtcSeiMessageCtr::formatNSData(std::span<const uint8_t>(buf.data() + 4, n - 4), "H264");
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, msg) << c.length;
  }
}

TEST(RtcSeiMessageCtr, StartCodeLikeBytesAreEscapedAndComeBackIntact) {
  // Two zeros followed by a byte from 0 to 3 need an escape. That happens at 00 00 01, at 00 00 03
  // and at the third zero of 00 00 00; the two zeros at the end are followed by 0x80 and need
  // none.
  const std::vector<uint8_t> msg = {0x00, 0x00, 0x01, 0x42, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
  for (const std::string codec : {"H264", "H265"}) {
    std::array<uint8_t, 1400> buf{};
    const int32_t n = codec == "H264" ? RtcSeiMessageCtr::createH264SEI(buf, msg)
                                      : RtcSeiMessageCtr::createH265SEI(buf, msg);
    // Three escapes; the size byte still counts the 13 payload bytes and the tag.
    ASSERT_EQ(n, static_cast<int32_t>(msg.size() + 24 + (codec == "H265") + 3)) << codec;
    EXPECT_EQ(buf[(codec == "H265") ? 7 : 6], 13 + 16);
    // nalLength() gives the H.264 length with escapes included; H.265 adds its second header byte.
    EXPECT_EQ(static_cast<size_t>(n), RtcSeiMessageCtr::nalLength(msg) + (codec == "H265"));
    // Starts behind the real start code, which would fail this check itself.
    for (int i = 4; i + 2 < n; ++i) {
      EXPECT_FALSE(buf[i] == 0 && buf[i + 1] == 0 && buf[i + 2] <= 2) << codec << " at " << i;  // no start code
    }
    auto payload = RtcSeiMessageCtr::formatNSData(std::span<const uint8_t>(buf.data() + 4, n - 4), codec);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, msg) << codec;
  }
}

TEST(RtcSeiMessageCtr, MessagesRideTheirCountThenOneEmptyFrameRetiresThem) {
  RtcSeiMessageCtr ctr;
  ctr.addSei(bytes("one"), 2);
  ctr.addSei(bytes("two"), 1);
  ctr.addSei({}, 3);           // ignored
  ctr.addSei(bytes("x"), 0);   // ignored
  std::array<uint8_t, 1400> buf{};
  std::vector<int32_t> lengths;
  for (int frame = 0; frame < 6; ++frame) lengths.push_back(ctr.onVideoEncoderPacket(buf, "H264", frame == 0));
  // "one" rides two frames, the third frame is empty and retires it, "two" rides the fourth, and
  // the fifth retires that. A length of 0 means there is nothing to insert.
  EXPECT_EQ(lengths, (std::vector<int32_t>{27, 27, 0, 27, 0, 0}));
  ctr.addSei(bytes("vp8"), 1);
  EXPECT_EQ(ctr.onVideoEncoderPacket(buf, "VP8", false), 0);
}

TEST(RtcSeiMessageCtr, OversizedMessagesAreRefused) {
  RtcSeiMessageCtr ctr;
  // The largest message that fits. Its size of 1386 takes 6 size bytes, so the H.265 unit is 1370
  // + 25 + 5 = 1400, exactly the buffer. One byte more would not fit.
  ctr.addSei(std::vector<uint8_t>(1370, 1), 1);
  ctr.addSei(std::vector<uint8_t>(1371, 1), 1);
  // Fits unescaped, not with an escape for every other zero.
  ctr.addSei(std::vector<uint8_t>(1000, 0), 1);
  EXPECT_EQ(ctr.pendingCount(), 1u);
  std::array<uint8_t, 1400> buf{};
  EXPECT_EQ(ctr.onVideoEncoderPacket(buf, "H265", false), 1400);
}

TEST(RtcSeiMessageCtr, ForeignOrMalformedSeiPassesUnchanged) {
  struct Case {
    std::vector<uint8_t> data;
    std::string codec;
    bool unchanged;
  };
  std::vector<uint8_t> shortSize = {0x06, 0x05, 0x10};
  shortSize.resize(20, 0);
  std::vector<uint8_t> allFF(20, 0xFF);
  allFF[0] = 0x06;
  allFF[1] = 0x05;
  std::vector<uint8_t> truncated = {0x06, 0x05, 0x40};
  truncated.resize(30, 0);
  std::vector<uint8_t> other = {0x06, 0x04};
  other.resize(30, 0);
  // The rows are: a size of 16, which holds a tag but no text; size bytes of 0xFF that never end;
  // a size of 64 in a 30-byte unit; payload type 4; and a bare H.265 header. Each must come back
  // as it was and never read past its end.
  for (const Case& c : std::vector<Case>{{shortSize, "H264", true}, {allFF, "H264", true}, {truncated, "H264", true},
                                         {other, "H264", true}, {{0x4E, 0x01}, "H265", true}}) {
    auto out = RtcSeiMessageCtr::formatNSData(c.data, c.codec);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.data);
  }
  // An unknown codec gives no result at all, unlike foreign SEI, which is returned as it came.
  EXPECT_FALSE(RtcSeiMessageCtr::formatNSData(other, "VP9"));
}

namespace {

class RTCClientSeiTest : public session_test::SessionTest {};

}  // namespace

TEST_F(RTCClientSeiTest, TheSessionQueuesOutgoingAndReportsIncomingSei) {
  client_->sendSEIMsg(bytes("abc"), 1);
  std::array<uint8_t, 1400> buf{};
  EXPECT_EQ(client_->onVideoEncoderPacket(buf, "H264", true), 27);
  // Skips the 4 bytes of the start code, since the receiving side expects the bare NAL unit.
  const std::vector<uint8_t> nal(buf.begin() + 4, buf.begin() + 27);
  client_->onVideoDecoderReceivedSEI("H264", nal, 1234);
  ASSERT_EQ(delegate_->seis.size(), 1u);
  EXPECT_EQ(delegate_->seis[0], bytes("abc"));
  EXPECT_TRUE(delegate_->has("sei 0 3"));

  // Short SEI: dropped only when unknown SEI is ignored.
  const std::vector<uint8_t> tiny(16, 0x06);
  client_->onVideoDecoderReceivedSEI("H264", tiny, 1);
  client_->clientData()->isIgnoreUnknownSEI = true;
  client_->onVideoDecoderReceivedSEI("H264", tiny, 1);
  EXPECT_EQ(delegate_->seis.size(), 2u);
  EXPECT_EQ(delegate_->seis[1], tiny);
}
