#include "engine/p2p/base/p2p_transport_channel.h"

#include <gtest/gtest.h>

#include "channel_test_util.h"

namespace cricket {
namespace {

const rtc::SocketAddress kAnyLoopback(rtc::GetLoopbackIP(AF_INET), 0);

TEST(P2PTransportChannelTest, TwoChannelsConnectOverLoopbackAndCarryData) {
  ChannelUnderTest a("alfa"), b("brav");
  a.OnNetwork([&](P2PTransportChannel& c) {
    c.SetIceRole(ICEROLE_CONTROLLING);
    c.SetRemoteIceParameters(b.params());
    c.MaybeStartGathering({kAnyLoopback});
  });
  b.OnNetwork([&](P2PTransportChannel& c) {
    c.SetIceRole(ICEROLE_CONTROLLED);
    c.SetRemoteIceParameters(a.params());
    c.MaybeStartGathering({kAnyLoopback});
  });
  ASSERT_EQ(a.candidates().size(), 1u);
  ASSERT_EQ(b.candidates().size(), 1u);
  EXPECT_EQ(a.candidates()[0].type(), LOCAL_PORT_TYPE);
  a.OnNetwork([&](P2PTransportChannel& c) { c.AddRemoteCandidate(b.candidates()[0]); });
  b.OnNetwork([&](P2PTransportChannel& c) { c.AddRemoteCandidate(a.candidates()[0]); });

  ASSERT_TRUE(a.WaitFor([&] { return a.writable_locked(); }));
  ASSERT_TRUE(b.WaitFor([&] { return b.writable_locked(); }));
  EXPECT_EQ(a.OnNetwork([](P2PTransportChannel& c) { return c.SendPacket("ping", 4, 0); }), 4);
  ASSERT_TRUE(b.WaitFor([&] { return !b.received_locked().empty(); }));
  EXPECT_EQ(b.received_locked().front(), "ping");
  EXPECT_EQ(b.OnNetwork([](P2PTransportChannel& c) { return c.SendPacket("pong", 4, 0); }), 4);
  ASSERT_TRUE(a.WaitFor([&] { return !a.received_locked().empty(); }));
  EXPECT_EQ(a.received_locked().front(), "pong");
  EXPECT_EQ(a.state_locked(), IceTransportState::kConnected);
}

TEST(P2PTransportChannelTest, SendFailsBeforeWritable) {
  ChannelUnderTest a("alfa");
  EXPECT_EQ(a.OnNetwork([](P2PTransportChannel& c) { return c.SendPacket("x", 1, 0); }), -1);
  EXPECT_EQ(a.OnNetwork([](P2PTransportChannel& c) { return c.GetError(); }), ENOTCONN);
}

}  // namespace
}  // namespace cricket
