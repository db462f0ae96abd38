/*
 * Tests STUN reading and writing against the RFC 5769 sample messages and against damaged or
 * hand-built ones. The parameterized suite uses each vector twice: it parses and validates the
 * bytes, and it rebuilds the message from its values and compares the output byte for byte. That
 * way reader and writer are measured against outside data and not only against each other. The
 * other tests either spoil a message that Parse must then refuse, or send one through Serialize
 * and Parse and look at what comes out.
 */
#include "engine/p2p/base/stun_message.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hex_fixture.h"

namespace cricket {
namespace {

// The password and the transaction id belong to the vectors. Changing either breaks the integrity
// check as well as the byte comparison.
const char kPassword[] = "VOgYmcXo6WrTqBz/QlBxDz";
// The length is given because a transaction id is 12 raw bytes and not text that ends at a zero.
const std::string kTransactionId("\xb7\xe7\xa7\x01\xbc\x34\xd6\x86\xfa\x87\xdf\xae", 12);

std::vector<uint8_t> Serialize(const StunMessage& m) {
  rtc::ByteBufferWriter buf;
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is recorded
  // and the caller still gets the buffer.
  EXPECT_TRUE(m.Write(&buf));
  return buf.vector();
}

struct VectorCase {
  const char* file;
  uint16_t type;
  const char* software;
  const char* mapped;  // XOR-MAPPED-ADDRESS, or null
};

class StunMessageRfc5769Test : public ::testing::TestWithParam<VectorCase> {};

TEST_P(StunMessageRfc5769Test, ParsesAndValidates) {
  const VectorCase& c = GetParam();
  std::vector<uint8_t> bytes = ReadHexFixture(std::string("stun/") + c.file);
  ASSERT_FALSE(bytes.empty());
  auto msg = StunMessage::Parse(bytes);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->type(), c.type);
  EXPECT_EQ(msg->transaction_id(), kTransactionId);
  // The length field of a STUN message leaves out the 20-byte header.
  EXPECT_EQ(msg->length(), bytes.size() - kStunHeaderSize);
  ASSERT_TRUE(msg->GetByteString(STUN_ATTR_SOFTWARE));
  EXPECT_EQ(msg->GetByteString(STUN_ATTR_SOFTWARE)->string_view(), c.software);
  if (c.mapped) {
    const StunAddressAttribute* addr = msg->GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS);
    ASSERT_TRUE(addr);
    EXPECT_EQ(addr->GetAddress().ToString(), c.mapped);
  }
  EXPECT_TRUE(msg->ValidateMessageIntegrity(kPassword));
  // Only the last character differs from the right password.
  EXPECT_FALSE(msg->ValidateMessageIntegrity("VOkJxbRl1RmTxUk/WvJxBu"));
  EXPECT_TRUE(StunMessage::ValidateFingerprint(bytes));
  EXPECT_TRUE(msg->GetNonComprehendedAttributes().empty());

  // Any flipped bit breaks the fingerprint or the integrity.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> bad = bytes;
    bad[i] ^= 0x10;
    // One of the two checks is enough to catch a flip, because neither covers everything. A flip
    // in the value of FINGERPRINT, for example, lies behind the part that the integrity covers, so
    // only the fingerprint notices it.
    EXPECT_FALSE(StunMessage::ValidateFingerprint(bad) &&
                 StunMessage::ValidateMessageIntegrity(bad, kPassword))
        << "byte " << i;
  }
}

// Rebuilds each vector from its values and gets the very same bytes.
TEST_P(StunMessageRfc5769Test, WritesTheSameBytes) {
  const VectorCase& c = GetParam();
  std::vector<uint8_t> expected = ReadHexFixture(std::string("stun/") + c.file);
  StunMessage m(c.type, kTransactionId);
  // Attributes are padded to a multiple of four bytes, and the vectors pad with spaces. "test
  // vector" has 11 bytes and takes one of them, "evtj:h6vY" has 9 and takes three. Padding enters
  // both the integrity and the fingerprint, so another value would change those too.
  m.set_padding_byte(0x20);
  m.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_SOFTWARE, c.software));
  // The attributes must be added in the order of the vector, since the bytes and the integrity
  // over them depend on it.
  if (c.type == STUN_BINDING_REQUEST) {
    m.AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 0x6e0001ff));
    m.AddAttribute(
        std::make_unique<StunUInt64Attribute>(STUN_ATTR_ICE_CONTROLLED, 0x932ff9b151263b36ull));
    m.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME, "evtj:h6vY"));
  } else {
    m.AddAttribute(std::make_unique<StunXorAddressAttribute>(
        STUN_ATTR_XOR_MAPPED_ADDRESS, *rtc::SocketAddress::Parse(c.mapped)));
  }
  // Integrity comes before the fingerprint, because the fingerprint also covers the integrity
  // attribute.
  ASSERT_TRUE(m.AddMessageIntegrity(kPassword));
  ASSERT_TRUE(m.AddFingerprint());
  EXPECT_EQ(Serialize(m), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, StunMessageRfc5769Test,
    ::testing::Values(
        VectorCase{"rfc5769_request.hex", STUN_BINDING_REQUEST, "STUN test client", nullptr},
        VectorCase{"rfc5769_response_ipv4.hex", STUN_BINDING_RESPONSE, "test vector",
                   "192.0.2.1:32853"},
        VectorCase{"rfc5769_response_ipv6.hex", STUN_BINDING_RESPONSE, "test vector",
                   "[2001:db8:1234:5678:11:2233:4455:6677]:32853"}));

TEST(StunMessageParseTest, RejectsEveryTruncation) {
  std::vector<uint8_t> bytes = ReadHexFixture("stun/rfc5769_request.hex");
  // Runs from the empty buffer up to one byte short of the whole message.
  for (size_t n = 0; n < bytes.size(); ++n) {
    // Copy so that a read past the end is visible to sanitizers.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    EXPECT_FALSE(StunMessage::Parse(cut)) << n;
    EXPECT_FALSE(StunMessage::ValidateMessageIntegrity(cut, kPassword));
    EXPECT_FALSE(StunMessage::ValidateFingerprint(cut));
  }
}

TEST(StunMessageParseTest, RejectsMalformedHeadersAndAttributes) {
  const std::vector<uint8_t> good = ReadHexFixture("stun/rfc5769_response_ipv4.hex");
  // The offsets follow the layout of this vector: header in bytes 0 to 19, SOFTWARE from 20 with
  // its length in 22 and 23, the mapped address from 36 with its length in 38 and 39 and its
  // family in 41, and the integrity from 48 with its length in 50 and 51.
  struct Case {
    const char* what;
    size_t offset;
    // The vector has 80 bytes, so its length field holds 60 (0x3c). 0x3d is no multiple of 4, and
    // 0x40 claims 64 bytes where only 60 follow.
    uint8_t value;
  } cases[] = {
      {"top bits set", 0, 0xC1},
      {"bad cookie", 4, 0x22},
      {"length not a multiple of 4", 3, 0x3d},
      {"length past the end", 3, 0x40},
      {"attribute longer than the message", 23, 0xF0},
      {"address family 3", 41, 0x03},
      {"xor address with IPv6 length for IPv4", 39, 0x14},
      {"integrity of 19 bytes", 51, 0x13},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    EXPECT_FALSE(StunMessage::Parse(bad)) << c.what;
  }
  // Without this, the refusals above could have some cause other than the changed byte.
  EXPECT_TRUE(StunMessage::Parse(good));
}

TEST(StunMessageParseTest, IgnoresAttributesAfterIntegrityAndReportsUnknownOnes) {
  StunMessage m(STUN_BINDING_REQUEST);
  m.AddAttribute(std::make_unique<StunByteStringAttribute>(0x7777, "x"));    // required, unknown
  m.AddAttribute(std::make_unique<StunByteStringAttribute>(0xC001, "opt"));  // optional, unknown
  m.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME, "a:b"));
  ASSERT_TRUE(m.AddMessageIntegrity("pw"));
  // Smuggled in after the integrity: must not be believed.
  m.AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 1));
  ASSERT_TRUE(m.AddFingerprint());
  auto bytes = Serialize(m);
  auto parsed = StunMessage::Parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->GetUInt32(STUN_ATTR_PRIORITY), nullptr);
  EXPECT_TRUE(parsed->GetUInt32(STUN_ATTR_FINGERPRINT));
  // Types below 0x8000 have to be understood by the receiver, so 0x7777 is reported. 0xC001 lies
  // above that limit and may be ignored.
  EXPECT_EQ(parsed->GetNonComprehendedAttributes(), std::vector<uint16_t>{0x7777});
  EXPECT_TRUE(StunMessage::ValidateFingerprint(bytes));
  // The integrity covers only what stands before it, so the added PRIORITY does not spoil it. That
  // is why the parser must leave such an attribute out, although both checks pass.
  EXPECT_TRUE(parsed->ValidateMessageIntegrity("pw"));
}

TEST(StunMessageParseTest, RejectsBytesAfterFingerprint) {
  StunMessage m(STUN_BINDING_REQUEST);
  ASSERT_TRUE(m.AddFingerprint());
  // The writer lets an attribute follow the fingerprint, so the refusal tested here is the
  // parser's.
  m.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_SOFTWARE, "late"));
  EXPECT_FALSE(StunMessage::Parse(Serialize(m)));
}

TEST(StunMessageTest, ErrorAndUnknownAttributesRoundTrip) {
  StunMessage m(STUN_BINDING_ERROR_RESPONSE);
  m.AddAttribute(std::make_unique<StunErrorCodeAttribute>(STUN_ATTR_ERROR_CODE, 420,
                                                          STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE));
  auto unknown = std::make_unique<StunUInt16ListAttribute>(STUN_ATTR_UNKNOWN_ATTRIBUTES, 0);
  unknown->AddType(0x7777);
  unknown->AddType(0x0042);
  // Three types take 6 bytes, which leaves 2 bytes of padding. The size must come back as 3,
  // without a fourth type made from the padding.
  unknown->AddType(0x1234);
  m.AddAttribute(std::move(unknown));
  auto parsed = StunMessage::Parse(Serialize(m));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->GetErrorCodeValue(), 420);
  EXPECT_EQ(parsed->GetErrorCode()->reason(), "Unknown Attribute");
  ASSERT_TRUE(parsed->GetUnknownAttributes());
  ASSERT_EQ(parsed->GetUnknownAttributes()->Size(), 3u);
  EXPECT_EQ(parsed->GetUnknownAttributes()->GetType(2), 0x1234);
  EXPECT_EQ(parsed->length(), m.length());
}

// An IPv6 address is XORed with the cookie and the transaction id, so the attribute depends on its
// message and must still find the right id after that message has moved. An IPv4 address would not
// show this, since it uses the cookie alone.
TEST(StunMessageTest, XorAddressSurvivesAMove) {
  StunMessage m(STUN_BINDING_RESPONSE);
  m.AddAttribute(std::make_unique<StunXorAddressAttribute>(
      STUN_ATTR_XOR_MAPPED_ADDRESS, *rtc::SocketAddress::Parse("[::1]:9")));
  StunMessage moved(std::move(m));
  auto parsed = StunMessage::Parse(Serialize(moved));
  ASSERT_TRUE(parsed);
  StunMessage again = std::move(*parsed);
  EXPECT_EQ(again.GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS)->GetAddress().ToString(), "[::1]:9");
}

}  // namespace
}  // namespace cricket
