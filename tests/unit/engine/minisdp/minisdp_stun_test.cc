#include "engine/pc/minisdp/minisdp_stun.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/pc/minisdp/minisdp_decoder.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/pc/minisdp/minisdp_format.h"
#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

std::vector<uint8_t> Payload(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i)
    p[i] = static_cast<uint8_t>(i);
  return p;
}

// Wraps into a buffer of exactly `capacity` bytes followed by guard bytes that must stay untouched.
int32_t Wrap(std::vector<uint8_t> payload, uint32_t mask, size_t capacity, std::vector<uint8_t>* out) {
  std::vector<uint8_t> buffer(capacity + 16, 0xEE);
  MiniSdpStunInfo info;
  info.message_type = 0x0001;
  info.mask = mask;
  int32_t n = MiniSdpWrapStun(payload.data(), payload.size(), buffer.data(), capacity, info);
  for (size_t i = capacity; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0xEE) << "write past the capacity at " << i;
  buffer.resize(n > 0 ? n : 0);
  *out = buffer;
  return n;
}

TEST(MiniSdpStunTest, GoldenMaskedMessage) {
  // Header (binding request, length 56, cookie, the marker "minisdp-wrap" masked), payload attribute
  // (0x8F03, length 30, masked, 2 bytes of padding), mask attribute, check attribute (four lanes
  // seeded 5A C3 96 3C over all but the last 4 bytes before it).
  const std::vector<uint8_t> expected = {
      0x00, 0x01, 0x00, 0x38, 0x21, 0x12, 0xA4, 0x42, 0x29, 0x5A, 0x4C, 0x78, 0x37, 0x57, 0x52,
      0x3C, 0x33, 0x41, 0x43, 0x61, 0x8F, 0x03, 0x00, 0x1E, 0x44, 0x32, 0x20, 0x12, 0x40, 0x36,
      0x24, 0x16, 0x4C, 0x3A, 0x28, 0x1A, 0x48, 0x3E, 0x2C, 0x1E, 0x54, 0x22, 0x30, 0x02, 0x50,
      0x26, 0x34, 0x06, 0x5C, 0x2A, 0x38, 0x0A, 0x58, 0x2E, 0x00, 0x00, 0x8F, 0x07, 0x00, 0x08,
      0x8F, 0x03, 0x00, 0x01, 0x44, 0x33, 0x22, 0x11, 0x80, 0x28, 0x00, 0x04, 0xD9, 0x9B, 0x53,
      0x42};
  std::vector<uint8_t> out;
  EXPECT_EQ(Wrap(Payload(30), 0x11223344, 200, &out), 76);
  EXPECT_EQ(out, expected);

  std::vector<uint8_t> back(64);
  MiniSdpStunInfo info;
  ASSERT_EQ(MiniSdpUnwrapStun(back.data(), back.size(), out.data(), out.size(), &info), 30);
  back.resize(30);
  EXPECT_EQ(back, Payload(30));
  EXPECT_EQ(info.message_type, 0x0001);
  EXPECT_EQ(info.attribute_type, STUN_ATTR_MINISDP);
  EXPECT_EQ(info.mask, 0x11223344u);
}

TEST(MiniSdpStunTest, Masks) {
  std::vector<uint8_t> out;
  ASSERT_EQ(Wrap(Payload(30), 0, 200, &out), 24 + 32 + 8);
  EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 20), "minisdp-wrap");
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 24, out.begin() + 54), Payload(30));
  EXPECT_EQ(out[56], 0x80);  // Check attribute right after the payload: no mask attribute.

  std::vector<uint8_t> payload = Payload(30);
  const uint32_t derived = XorFold32(payload.data(), payload.size());
  ASSERT_EQ(Wrap(payload, kMiniSdpDeriveMask, 200, &out), 76);
  EXPECT_EQ(out[64], static_cast<uint8_t>(derived));
  EXPECT_EQ(out[67], static_cast<uint8_t>(derived >> 24));
  std::vector<uint8_t> back(30);
  MiniSdpStunInfo info;
  ASSERT_EQ(MiniSdpUnwrapStun(back.data(), back.size(), out.data(), out.size(), &info), 30);
  EXPECT_EQ(back, payload);
  EXPECT_EQ(info.mask, derived);
}

// The room checks count the 4-byte payload attribute header and the 12-byte mask attribute: a
// buffer that is 4 bytes short gets -2, never a write past its end.
TEST(MiniSdpStunTest, CapacityLimits) {
  std::vector<uint8_t> out;
  EXPECT_EQ(Wrap(Payload(30), 5, 76, &out), 76);
  EXPECT_EQ(Wrap(Payload(30), 5, 70, &out), 68);  // No room for the check attribute.
  EXPECT_EQ(out[2] << 8 | out[3], 48);
  EXPECT_EQ(Wrap(Payload(30), 5, 67, &out), kMiniSdpNoSpace);  // Mask attribute does not fit.
  EXPECT_EQ(Wrap(Payload(30), 5, 65, &out), kMiniSdpNoSpace);
  EXPECT_EQ(Wrap(Payload(30), 0, 56, &out), 56);  // Unmasked, no check attribute.
  EXPECT_EQ(Wrap(Payload(30), 0, 55, &out), kMiniSdpNoSpace);
  EXPECT_EQ(Wrap(Payload(30), 0, 52, &out), kMiniSdpNoSpace);
  EXPECT_EQ(Wrap(Payload(30), 0, 19, &out), kMiniSdpNoSpace);
  EXPECT_EQ(Wrap(Payload(30), 0, 22, &out), kMiniSdpNoSpace);
}

std::vector<uint8_t> Attribute(uint16_t type, std::vector<uint8_t> value) {
  std::vector<uint8_t> a((4 + value.size() + 3) & ~size_t{3}, 0);
  a[0] = static_cast<uint8_t>(type >> 8);
  a[1] = static_cast<uint8_t>(type);
  a[2] = static_cast<uint8_t>(value.size() >> 8);
  a[3] = static_cast<uint8_t>(value.size());
  std::copy(value.begin(), value.end(), a.begin() + 4);
  return a;
}

std::vector<uint8_t> Stun(uint16_t type, std::vector<std::vector<uint8_t>> attributes) {
  std::vector<uint8_t> m = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 0,
                            0x21, 0x12, 0xA4, 0x42};
  m.resize(20, 0x77);
  for (const auto& a : attributes)
    m.insert(m.end(), a.begin(), a.end());
  return m;
}

TEST(MiniSdpStunTest, Unwrapping) {
  std::vector<uint8_t> out(64);
  MiniSdpStunInfo info;
  // A 0x8F04 payload is copied without unmasking when the mask attribute names 0x8F03.
  auto m = Stun(0x0101, {Attribute(0x8F04, {1, 2, 3}),
                         Attribute(0x8F07, {0x8F, 0x03, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF})});
  ASSERT_EQ(MiniSdpUnwrapStun(out.data(), out.size(), m.data(), m.size(), &info), 3);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(info.attribute_type, 0x8F04);
  EXPECT_EQ(info.message_type, 0x0101);
  // Two payload attributes: the second one is returned.
  m = Stun(0x0001, {Attribute(0x8F03, {1}), Attribute(0x8F05, {9, 9})});
  EXPECT_EQ(MiniSdpUnwrapStun(out.data(), out.size(), m.data(), m.size(), &info), 2);
  EXPECT_EQ(info.attribute_type, 0x8F05);
  EXPECT_EQ(info.mask, 0u);
  // The last attribute's padding may be cut short by the end of the message.
  m = Stun(0x0001, {Attribute(0x8F03, {1, 2, 3, 4, 5})});
  m.resize(m.size() - 3);
  EXPECT_EQ(MiniSdpUnwrapStun(out.data(), out.size(), m.data(), m.size(), &info), 5);

  struct Bad {
    const char* what;
    std::vector<uint8_t> message;
    int32_t result;
  } bad[] = {
      {"no payload", Stun(0x0001, {Attribute(0x8028, {1, 2, 3, 4})}), kMiniSdpMalformed},
      {"empty payload", Stun(0x0001, {Attribute(0x8F03, {})}), kMiniSdpMalformed},
      {"not a request or success", Stun(0x0002, {Attribute(0x8F03, {1})}), kMiniSdpMalformed},
      {"error response", Stun(0x0111, {Attribute(0x8F03, {1})}), kMiniSdpMalformed},
      {"payload larger than the output", Stun(0x0001, {Attribute(0x8F03, std::vector<uint8_t>(65))}),
       kMiniSdpNoSpace},
  };
  for (const auto& b : bad)
    EXPECT_EQ(MiniSdpUnwrapStun(out.data(), out.size(), b.message.data(), b.message.size(), &info),
              b.result)
        << b.what;
  m = Stun(0x0001, {Attribute(0x8F03, {1, 2, 3, 4})});
  m[23] = 9;  // Length past the end.
  EXPECT_EQ(MiniSdpUnwrapStun(out.data(), out.size(), m.data(), m.size(), &info), kMiniSdpMalformed);
  m = Stun(0x0001, {Attribute(0x8F03, {1, 2, 3, 4})});
  m[4] = 0;  // Cookie.
  EXPECT_EQ(MiniSdpUnwrapStun(out.data(), out.size(), m.data(), m.size(), &info), kMiniSdpMalformed);
  m = Stun(0x0001, {Attribute(0x8F03, {1, 2, 3, 4})});
  m.push_back(0x80);  // Two bytes of a header that the message cuts off.
  m.push_back(0x28);
  EXPECT_EQ(MiniSdpUnwrapStun(out.data(), out.size(), m.data(), m.size(), &info), kMiniSdpMalformed);
}

TEST(MiniSdpStunTest, Recognition) {
  auto m = Stun(0x0001, {Attribute(0x8F04, {1})});
  uint16_t type = 0;
  EXPECT_EQ(FindMiniSdpStunAttribute(m.data(), m.size(), &type), 0x0001);
  EXPECT_EQ(type, 0x8F04);
  EXPECT_FALSE(IsMiniSdp(m.data(), m.size()));  // Only 0x8F03 is a minisdp message.
  QlvOfferInfo info;
  EXPECT_EQ(DecodeMiniSdp(m.data(), m.size(), &info), kMiniSdpMalformed);  // Read as bare.
  m = Stun(0x0001, {Attribute(0x8F03, {1})});
  EXPECT_TRUE(IsMiniSdp(m.data(), m.size()));
  EXPECT_EQ(FindMiniSdpStunAttribute(m.data(), 23, &type), 0);
  EXPECT_FALSE(IsMiniSdp(m.data(), 23));
  m[21] = 0x28;
  EXPECT_EQ(FindMiniSdpStunAttribute(m.data(), m.size(), &type), 0);
}

TEST(MiniSdpStunTest, EncodeWrappedAndDecode) {
  QlvOfferInfo in;
  in.sdp = minisdp_test::ReadFixture("chromium_recvonly_h264_offer.sdp");
  in.stream_url = "webrtc://host/live/1";
  in.stun_message_type = 0x0001;
  in.stun_mask = 0x01020304;
  std::vector<uint8_t> out(MINISDP_MAX_SIZE + 100);
  int32_t n = EncodeMiniSdp(in, out.data(), out.size());
  ASSERT_GT(n, 0);
  EXPECT_TRUE(IsMiniSdp(out.data(), n));
  QlvOfferInfo decoded;
  EXPECT_GT(DecodeMiniSdp(out.data(), n, &decoded), 0);
  EXPECT_EQ(decoded.stun_mask, 0x01020304u);
  EXPECT_EQ(decoded.stream_url, in.stream_url);
  // A STUN message too small for the payload is a failure, not a truncated message.
  EXPECT_EQ(EncodeMiniSdp(in, out.data(), 100), kMiniSdpNoSpace);
}

// Writes the message as one UDP datagram to port 3478 in a pcap file (raw IPv4 link type).
void WritePcap(const std::string& path, const std::vector<uint8_t>& message) {
  std::vector<uint8_t> p;
  auto put16 = [&p](uint32_t v) { p.push_back(v >> 8), p.push_back(v & 0xFF); };
  const size_t udp_length = 8 + message.size();
  p = {0x45, 0};
  put16(20 + udp_length);
  p.insert(p.end(), {0, 0, 0, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1});
  put16(40000);
  put16(3478);
  put16(udp_length);
  put16(0);
  p.insert(p.end(), message.begin(), message.end());
  std::ofstream f(path, std::ios::binary);
  const uint32_t global[] = {0xa1b2c3d4, 0x00040002, 0, 0, 65535, 101};
  f.write(reinterpret_cast<const char*>(global), sizeof(global));
  const uint32_t record[] = {0, 0, static_cast<uint32_t>(p.size()), static_cast<uint32_t>(p.size())};
  f.write(reinterpret_cast<const char*>(record), sizeof(record));
  f.write(reinterpret_cast<const char*>(p.data()), p.size());
}

TEST(MiniSdpStunTest, TsharkReadsTheWrappedMessageAsStun) {
  if (system("command -v tshark >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tshark is not installed";
  QlvOfferInfo in;
  in.sdp = minisdp_test::ReadFixture("chromium_sendrecv_offer.sdp");
  in.stream_url = "webrtc://host/live/1";
  in.stun_message_type = 0x0001;
  in.stun_mask = kMiniSdpDeriveMask;
  std::vector<uint8_t> message(MINISDP_MAX_SIZE + 100);
  int32_t n = EncodeMiniSdp(in, message.data(), message.size());
  ASSERT_GT(n, 0);
  message.resize(n);
  const size_t payload_length = message[22] << 8 | message[23];

  std::string dir_template = ::testing::TempDir() + "minisdp_tshark_XXXXXX";
  std::vector<char> dir(dir_template.begin(), dir_template.end());
  dir.push_back('\0');
  ASSERT_TRUE(mkdtemp(dir.data()));
  const std::string pcap = std::string(dir.data()) + "/wrapped.pcap";
  WritePcap(pcap, message);
  std::string output;
  FILE* p = popen(("tshark -n -r " + pcap + " -V 2>/dev/null").c_str(), "r");
  ASSERT_TRUE(p);
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), p)) > 0)
    output.append(buffer, got);
  pclose(p);
  unlink(pcap.c_str());
  rmdir(dir.data());

  EXPECT_NE(output.find("Session Traversal Utilities for NAT"), std::string::npos) << output;
  EXPECT_NE(output.find("Message Type: 0x0001 (Binding Request)"), std::string::npos);
  EXPECT_NE(output.find("Message Length: " + std::to_string(n - 20)), std::string::npos);
  EXPECT_NE(output.find("Message Cookie: 2112a442"), std::string::npos);
  EXPECT_NE(output.find("attribute 0x8f03"), std::string::npos);
  EXPECT_NE(output.find("Attribute Length: " + std::to_string(payload_length)), std::string::npos);
  EXPECT_NE(output.find("attribute 0x8f07"), std::string::npos);
  EXPECT_NE(output.find("Attribute Length: 8"), std::string::npos);
  // 0x8028 is FINGERPRINT's number; the dissector reads it as one, with a CRC it cannot confirm.
  EXPECT_NE(output.find("FINGERPRINT"), std::string::npos);
}

}  // namespace
}  // namespace webrtc
