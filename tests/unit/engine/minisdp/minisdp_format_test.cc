/*
 * Pins the helpers shared by the message format to literal values: the XOR check word, the tables
 * that turn codec names, clock rates and extension URIs into small indexes and back, and the
 * text-to-bytes address conversion. Because the expected indexes are spelled out, a reordered
 * table fails here even if encoding and decoding still agree with each other.
 */
#include "engine/pc/minisdp/minisdp_format.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

TEST(MiniSdpFormatTest, XorFold32) {
  // Two whole words and a stray 0xFF, which no length tested may fold in: nine bytes give
  // 0x04030201 ^ 0x40302010 = 0x44332211.
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40, 0xFF};
  for (size_t n = 0; n < 4; ++n)
    EXPECT_EQ(XorFold32(bytes, n), 0u) << n;
  EXPECT_EQ(XorFold32(bytes, 4), 0x04030201u);  // Little-endian words.
  EXPECT_EQ(XorFold32(bytes, 7), 0x04030201u);  // The last n mod 4 bytes do not count.
  EXPECT_EQ(XorFold32(bytes, 9), 0x04030201u ^ 0x40302010u);
  EXPECT_EQ(XorFold32(nullptr, 0), 0u);
}

TEST(MiniSdpFormatTest, Tables) {
  // Position is the index under test, so the order matters.
  const char* names[] = {"opus", "MP4A-LATM", "MP4A-ADTS", "H264", "H265",
                         "flexfec-03", "ByteVC1", "rtx", "AV1"};
  for (uint8_t i = 0; i < 9; ++i) {
    EXPECT_EQ(MiniSdpTables::CodecIndex(names[i]), i);
    EXPECT_STREQ(MiniSdpTables::CodecName(i), names[i]);
  }
  EXPECT_FALSE(MiniSdpTables::CodecIndex("h264"));  // Case matters.
  EXPECT_EQ(MiniSdpTables::CodecName(9), nullptr);

  const int32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                           16000, 12000, 11025, 8000,  7350};
  for (uint8_t i = 0; i < 13; ++i) {
    EXPECT_EQ(MiniSdpTables::ClockRateIndex(rates[i]), i);
    EXPECT_EQ(MiniSdpTables::ClockRate(i), rates[i]);
  }
  // 90000 sits apart from the descending run at 0-12. Rate 0 still gets an index, 13, while an
  // unlisted rate gets none.
  EXPECT_EQ(MiniSdpTables::ClockRateIndex(90000), 15);
  EXPECT_EQ(MiniSdpTables::ClockRateIndex(0), 13);
  EXPECT_EQ(MiniSdpTables::ClockRate(14), 0);
  EXPECT_EQ(MiniSdpTables::ClockRate(15), 90000);
  EXPECT_FALSE(MiniSdpTables::ClockRateIndex(90001));

  EXPECT_EQ(MiniSdpTables::UriIndex("http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time"), 0);
  EXPECT_EQ(MiniSdpTables::UriIndex(
                "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01"),
            2);
  EXPECT_EQ(MiniSdpTables::UriIndex("http://www.webrtc.org/experiments/rtp-hdrext/order-in-stream"),
            10);
  EXPECT_EQ(MiniSdpTables::UriIndex("uri:webrtc:rtc:rtp-hdrext:audio:aac-config"), 14);
  // Extensions without an index are dropped by the encoder, as its golden audio message shows.
  EXPECT_FALSE(MiniSdpTables::UriIndex("urn:ietf:params:rtp-hdrext:sdes:mid"));
  EXPECT_EQ(*MiniSdpTables::Uri(9), "uri:webrtc:rtc:rtp-hdrext:video:CompositionTime");
  EXPECT_EQ(MiniSdpTables::Uri(15), nullptr);
  EXPECT_STREQ(MiniSdpTables::KindWord(2), "data");
  EXPECT_EQ(MiniSdpTables::KindWord(3), nullptr);
}

TEST(MiniSdpFormatTest, Addresses) {
  uint8_t bytes[16] = {};
  ASSERT_TRUE(MiniSdpAddressToBytes("10.1.2.3", false, bytes));
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[3], 3);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(MiniSdpAddressText(bytes, false), "10.1.2.3");
  // The flag selects IPv6, and dotted IPv4 text is then refused, not mapped.
  EXPECT_FALSE(MiniSdpAddressToBytes("10.1.2.3", true, bytes));
  ASSERT_TRUE(MiniSdpAddressToBytes("fe80::1", true, bytes));
  EXPECT_EQ(MiniSdpAddressText(bytes, true), "fe80::1");
}

}  // namespace
}  // namespace webrtc
