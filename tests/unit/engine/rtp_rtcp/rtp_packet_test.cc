/*
 * Checks the RTP header and its extensions by parsing literal bytes, by serializing a packet and
 * parsing it again, and by feeding in damaged input. An extension map ties ids to extension types,
 * and the sending and the receiving packet need the same map for the values to come back. The
 * map's refusals and the payload capacity of a packet to send are covered at the end.
 */
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"

#include <gtest/gtest.h>

#include "engine/modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {
namespace {

// The ids all fit the one-byte extension form, which ends at 14. Tests that need a larger id
// rebind one entry.
RtpHeaderExtensionMap Map() {
  RtpHeaderExtensionMap map;
  map.RegisterByUri(3, kAbsSendTimeUri);
  map.RegisterByUri(4, kTransportSequenceNumberUri);
  map.RegisterByUri(13, kVideoRotationUri);
  map.RegisterByUri(9, kMidUri);
  return map;
}

TEST(RtpPacketTest, ParsesOneByteExtensionsFromWireBytes) {
  // In the one-byte form the high nibble is the id and the low nibble the length minus one, so
  // 0x32 is id 3 with 3 bytes and 0xD0 is id 13 with 1. The elements take 4 + 3 + 2 + 2 bytes, and
  // one zero fills the third word.
  const uint8_t wire[] = {
      0x90, 0xE0, 0x12, 0x34,  // V=2 X=1, M=1 PT=96, seq 0x1234
      0x00, 0x01, 0x00, 0x00,  // timestamp 65536
      0xCA, 0xFE, 0xBA, 0xBE,  // SSRC
      0xBE, 0xDE, 0x00, 0x03,  // one-byte extensions, 3 words
      0x32, 0x0A, 0x0B, 0x0C,  // id 3 (abs-send-time), 3 bytes
      0x41, 0x00, 0x07,        // id 4 (transport seq), 2 bytes
      0xD0, 0x01,              // id 13 (CVO), 1 byte: 90 degrees
      0x90, 0x30, 0x00,        // id 9 (mid) "0", then padding
      0xAA, 0xBB};             // payload
  auto map = Map();
  RtpPacket p(&map);
  ASSERT_TRUE(p.Parse(wire));
  EXPECT_TRUE(p.Marker());
  EXPECT_EQ(p.PayloadType(), 96);
  EXPECT_EQ(p.SequenceNumber(), 0x1234);
  EXPECT_EQ(p.Timestamp(), 65536u);
  EXPECT_EQ(p.Ssrc(), 0xCAFEBABE);
  EXPECT_EQ(p.GetAbsoluteSendTime(), 0x0A0B0Cu);
  EXPECT_EQ(p.GetTransportSequenceNumber(), 7);
  EXPECT_EQ(p.GetVideoRotation(), 90);
  EXPECT_EQ(p.GetMid(), "0");
  EXPECT_EQ(std::vector<uint8_t>(p.payload().begin(), p.payload().end()),
            (std::vector<uint8_t>{0xAA, 0xBB}));
}

TEST(RtpPacketTest, BuildsAndReparsesBothExtensionForms) {
  struct Case {
    int mid_id;
    uint16_t profile;
  } cases[] = {{9, 0xBEDE}, {200, 0x1000}};
  for (const auto& c : cases) {
    RtpHeaderExtensionMap map = Map();
    // Mid is already bound to 9 in Map(), so that binding is removed before the new id is
    // registered.
    map.Deregister(kRtpExtensionMid);
    ASSERT_TRUE(map.RegisterByType(c.mid_id, kRtpExtensionMid));
    RtpPacketToSend p(&map);
    p.SetPayloadType(102);
    // Sequence number and timestamp are at their largest values to show that no bits are lost.
    p.SetSequenceNumber(65535);
    p.SetTimestamp(0xFFFFFFFF);
    p.SetSsrc(1);
    p.SetCsrcs({5, 6});
    EXPECT_TRUE(p.SetMid("video-mid"));
    EXPECT_TRUE(p.SetTransportSequenceNumber(0xBEEF));
    EXPECT_TRUE(p.SetVideoRotation(270));
    uint8_t* payload = p.AllocatePayload(5);
    ASSERT_NE(payload, nullptr);
    std::fill(payload, payload + 5, 0x42);
    p.SetMarker(true);
    p.SetPadding(3);
    const auto bytes = p.Serialize();
    // The extension block starts after 12 fixed bytes and two CSRCs of 4 bytes each.
    EXPECT_EQ((bytes[12 + 8] << 8) | bytes[12 + 9], c.profile);
    RtpPacket q(&map);
    ASSERT_TRUE(q.Parse(bytes));
    EXPECT_EQ(q.GetMid(), "video-mid");
    EXPECT_EQ(q.GetTransportSequenceNumber(), 0xBEEF);
    EXPECT_EQ(q.GetVideoRotation(), 270);
    EXPECT_EQ(q.Csrcs(), (std::vector<uint32_t>{5, 6}));
    // The 3 padding bytes must not be counted as payload.
    EXPECT_EQ(q.payload().size(), 5u);
    EXPECT_EQ(q.padding_size(), 3u);
    EXPECT_TRUE(q.Marker());
  }
}

TEST(RtpPacketTest, RejectsMalformedPackets) {
  // In the element case 0x13 asks for 4 bytes and the one-word block has 3 left. In the padding
  // cases the last byte is the count: 9 exceeds the single byte present, and 0 is invalid because
  // the count includes itself.
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {0x80, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0},                          // short header
      {0x40, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},                       // version 1
      {0x81, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},                       // CSRC missing
      {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xBE, 0xDE, 0, 2, 0},  // extension too long
      {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xBE, 0xDE, 0, 1, 0x13, 1, 2, 3},  // element
      {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 9},                    // padding > payload
      {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0},                    // padding count 0
  };
  auto map = Map();
  for (size_t i = 0; i < bad.size(); ++i) {
    RtpPacket p(&map);
    EXPECT_FALSE(p.Parse(bad[i])) << i;
  }
}

TEST(RtpPacketTest, ExtensionMapRefusesCollisionsAndBadIds) {
  RtpHeaderExtensionMap map;
  EXPECT_TRUE(map.RegisterByUri(1, kMidUri));
  // The absolute send time is not registered yet, so these three refusals can only come from the
  // id: taken, zero, or too large for one byte.
  EXPECT_FALSE(map.RegisterByUri(1, kAbsSendTimeUri));
  EXPECT_FALSE(map.RegisterByUri(0, kAbsSendTimeUri));
  EXPECT_FALSE(map.RegisterByUri(256, kAbsSendTimeUri));
  EXPECT_FALSE(map.RegisterByUri(2, "urn:unknown"));
  // The refused second registration must leave the first owner of id 1 in place.
  EXPECT_EQ(map.GetType(1), kRtpExtensionMid);
}

TEST(RtpPacketToSendTest, AllocatePayloadHonoursCapacity) {
  RtpHeaderExtensionMap map = Map();
  RtpPacketToSend p(&map, 100);
  // A capacity of 100 less the 12-byte fixed header leaves exactly 88.
  EXPECT_NE(p.AllocatePayload(88), nullptr);
  EXPECT_EQ(p.AllocatePayload(89), nullptr);
  // The 8 bytes are the 4-byte block header plus one id byte, two value bytes and one of padding.
  // Header and payload share the capacity, so room for the payload drops to 80.
  p.SetTransportSequenceNumber(1);  // 8 more header bytes
  EXPECT_EQ(p.AllocatePayload(88), nullptr);
  EXPECT_NE(p.AllocatePayload(80), nullptr);
}

}  // namespace
}  // namespace webrtc
