/*
 * Checks the data channel open and acknowledgement messages at byte level, in both directions, and
 * how a signalled maximum message size is turned into the one used. The message tests parse or
 * write plain byte vectors, with no transport behind them.
 */
#include "engine/pc/sctp_utils.h"

#include <gtest/gtest.h>

#include "engine/media/sctp/sctp_transport_internal.h"

namespace webrtc {
namespace {

// DATA_CHANNEL_OPEN for label "chat", protocol "x", unordered, max 3 retransmits, priority 256.
const std::vector<uint8_t> kOpenFixture = {
    0x03,                    // message type: open
    0x81,                    // channel type: partial reliable rexmit, unordered
    0x01, 0x00,              // priority 256
    0x00, 0x00, 0x00, 0x03,  // reliability parameter: 3
    0x00, 0x04,              // label length
    0x00, 0x01,              // protocol length
    'c',  'h',  'a',  't',  'x'};

TEST(DcepMessage, ParsesAndWritesTheOpenFixture) {
  auto msg = ParseDataChannelOpenMessage(kOpenFixture.data(), kOpenFixture.size());
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->label, "chat");
  EXPECT_EQ(msg->config.protocol, "x");
  EXPECT_FALSE(msg->config.ordered);
  EXPECT_EQ(msg->config.maxRetransmits, 3);
  // The message has a single reliability parameter, and the channel type decides which field it
  // fills. Type 0x81 makes it a retransmit count, so the time limit stays unset.
  EXPECT_FALSE(msg->config.maxRetransmitTime);
  EXPECT_EQ(msg->config.priority, 256);
  std::vector<uint8_t> out;
  ASSERT_TRUE(WriteDataChannelOpenMessage(msg->label, msg->config, &out));
  EXPECT_EQ(out, kOpenFixture);
}

TEST(DcepMessage, ChannelTypesRoundTrip) {
  struct Case {
    DataChannelInit init;
    uint8_t channel_type;
  };
  // The high bit marks an unordered channel and the low bits pick the limit: 0 none, 1 a count, 2
  // a time. Unordered with 500 ms is therefore 0x80 + 0x02 = 0x82. A limit of zero still counts as
  // set, so it must give 0x01 or 0x02 and not 0x00.
  const Case cases[] = {{{}, 0x00},
                        {{.ordered = false}, 0x80},
                        {{.maxRetransmits = 0}, 0x01},
                        {{.ordered = false, .maxRetransmitTime = 500}, 0x82},
                        {{.maxRetransmitTime = 0}, 0x02}};
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(WriteDataChannelOpenMessage("", c.init, &out));
    // Empty label and protocol leave only the fixed fields: 1 + 1 + 2 + 4 + 2 + 2 bytes.
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[1], c.channel_type);
    auto back = ParseDataChannelOpenMessage(out.data(), out.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->config.ordered, c.init.ordered);
    EXPECT_EQ(back->config.maxRetransmits, c.init.maxRetransmits);
    EXPECT_EQ(back->config.maxRetransmitTime, c.init.maxRetransmitTime);
  }
}

TEST(DcepMessage, RejectsTruncatedAndUnknownMessages) {
  // The fixture has 17 bytes. Prefixes of 12 to 16 hold the whole fixed part but less text than
  // its two length fields announce, so the parser has to check those too.
  for (size_t n = 0; n < kOpenFixture.size(); ++n) {
    EXPECT_FALSE(ParseDataChannelOpenMessage(kOpenFixture.data(), n)) << n;
  }
  auto bad_type = kOpenFixture;
  bad_type[1] = 0x03;
  EXPECT_FALSE(ParseDataChannelOpenMessage(bad_type.data(), bad_type.size()));
  auto ack = WriteDataChannelOpenAckMessage();
  EXPECT_TRUE(IsDataChannelOpenAckMessage(ack.data(), ack.size()));
  EXPECT_FALSE(ParseDataChannelOpenMessage(ack.data(), ack.size()));
  EXPECT_FALSE(IsDataChannelOpenAckMessage(nullptr, 0));
  std::vector<uint8_t> out;
  // The label length is a 16-bit field, at most 65535, so writing must fail rather than cut the
  // length down.
  EXPECT_FALSE(WriteDataChannelOpenMessage(std::string(70000, 'a'), {}, &out));
}

}  // namespace
}  // namespace webrtc

namespace cricket {
namespace {

TEST(SctpTransportInternal, ClampsTheSignalledMaxMessageSize) {
  // An absent value gives 65536, while 0 stands for no limit and so yields the local send buffer
  // size, as does a value above it. Smaller values pass unchanged.
  EXPECT_EQ(SctpTransportInternal::ClampMaxMessageSize(std::nullopt), 65536);
  EXPECT_EQ(SctpTransportInternal::ClampMaxMessageSize(0), SctpTransportInternal::kSctpSendBufferSize);
  EXPECT_EQ(SctpTransportInternal::ClampMaxMessageSize(1073741823), SctpTransportInternal::kSctpSendBufferSize);
  EXPECT_EQ(SctpTransportInternal::ClampMaxMessageSize(1200), 1200);
}

}  // namespace
}  // namespace cricket
