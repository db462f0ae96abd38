#include <gtest/gtest.h>

#include <vector>

#include "engine/p2p/base/stun_message.h"
#include "engine/rtc_base/field_trial.h"

namespace cricket {
namespace {

const std::string kTid("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);

// Binding success response: header, then
//   0x8040 len 5 "hello" + 3 pad   (connect-session text)
//   0x803F len 6 "a/b/cd"          + 2 pad (stream URL)
//   0x8042 len 4 0xE0000000        (codec flags)
//   0x8043 len 3 "xyz" + 1 pad     (MTU padding)
const std::vector<uint8_t> kFixture = {
    0x01, 0x01, 0x00, 0x28, 0x21, 0x12, 0xA4, 0x42, 0x01, 0x02, 0x03, 0x04,
    0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
    0x80, 0x40, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o', 0, 0, 0,
    0x80, 0x3F, 0x00, 0x06, 'a', '/', 'b', '/', 'c', 'd', 0, 0,
    0x80, 0x42, 0x00, 0x04, 0xE0, 0x00, 0x00, 0x00,
    0x80, 0x43, 0x00, 0x03, 'x', 'y', 'z', 0};

TEST(StunQlvAttributes, ParseThenWriteGivesTheSameBytes) {
  auto m = StunMessage::Parse(kFixture);
  ASSERT_TRUE(m.has_value());
  const StunByteStringAttribute* text = m->GetByteString(STUN_ATTR_QLV_STRING);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetString(), "hello");
  EXPECT_NE(dynamic_cast<const StunStringAttribute*>(text), nullptr);
  ASSERT_NE(m->GetByteString(STUN_ATTR_QLV_STREAM_URL), nullptr);
  EXPECT_EQ(m->GetByteString(STUN_ATTR_QLV_STREAM_URL)->GetString(), "a/b/cd");
  EXPECT_EQ(m->GetByteString(STUN_ATTR_MTU_PADDING)->GetString(), "xyz");
  // Codec flags have no read-side type: kept as unknown bytes, not as a number.
  EXPECT_EQ(m->GetUInt32(STUN_ATTR_QLV_CODEC_FLAGS), nullptr);
  EXPECT_NE(m->GetAttribute(STUN_ATTR_QLV_CODEC_FLAGS), nullptr);

  rtc::ByteBufferWriter out;
  ASSERT_TRUE(m->Write(&out));
  EXPECT_EQ(out.vector(), kFixture);
}

TEST(StunQlvAttributes, WriteBuildsTheFixture) {
  StunMessage m(STUN_BINDING_RESPONSE, kTid);
  m.AddAttribute(std::make_unique<StunStringAttribute>(STUN_ATTR_QLV_STRING, "hello"));
  m.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_QLV_STREAM_URL, "a/b/cd"));
  auto flags = std::make_unique<StunUInt32Attribute>(STUN_ATTR_QLV_CODEC_FLAGS);
  flags->SetValue(0xE0000000u);
  m.AddAttribute(std::move(flags));
  m.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_MTU_PADDING, "xyz"));
  rtc::ByteBufferWriter out;
  ASSERT_TRUE(m.Write(&out));
  EXPECT_EQ(out.vector(), kFixture);
}

TEST(StunQlvAttributes, TruncatedTextIsRejected) {
  std::vector<uint8_t> bad(kFixture.begin(), kFixture.begin() + 20 + 6);
  bad[3] = 6;
  EXPECT_FALSE(StunMessage::Parse(bad).has_value());
}

TEST(StunQlvAttributes, PlayerInstanceSkipsIntegrity) {
  StunMessage m(STUN_BINDING_REQUEST, kTid);
  ASSERT_TRUE(m.AddMessageIntegrity("right-password"));
  rtc::ByteBufferWriter out;
  ASSERT_TRUE(m.Write(&out));
  std::vector<uint8_t> bytes = out.vector();
  EXPECT_FALSE(StunMessage::ValidateMessageIntegrity(bytes, "wrong-password"));
  webrtc::field_trial::InitFieldTrialsFromString("MRTC.Instance.Player/Enabled/");
  EXPECT_TRUE(StunMessage::ValidateMessageIntegrity(bytes, "wrong-password"));
  webrtc::field_trial::InitFieldTrialsFromString("");
  EXPECT_TRUE(StunMessage::ValidateMessageIntegrity(bytes, "right-password"));
}

}  // namespace
}  // namespace cricket
