/*
 * Connects two ICE channels in one process and sends a packet each way, over IPv4, IPv6 and with a
 * lite agent on one side. The test itself does the signalling: it hands each side the other's
 * parameters, then the gathered candidates. A separate test covers sending before any connection
 * exists.
 */
#include "engine/p2p/base/p2p_transport_channel.h"

#include <gtest/gtest.h>

#include "channel_test_util.h"

namespace cricket {
namespace {

struct ChannelCase {
  const char* name;
  int family;
  bool b_is_lite;
};

class P2PTransportChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(P2PTransportChannelTest, TwoChannelsConnectOverLoopbackAndCarryData) {
  const ChannelCase& param = GetParam();
  // Port 0 lets the system pick a free port, so the two channels can't collide.
  const rtc::SocketAddress any_loopback(rtc::GetLoopbackIP(param.family), 0);
  IceConfig lite;
  lite.ice_lite = param.b_is_lite;
  ChannelUnderTest a("alfa"), b("brav", lite);
  a.OnNetwork([&](P2PTransportChannel& c) {
    c.SetIceRole(ICEROLE_CONTROLLING);
    // Both ends must agree on this: b is configured as lite above, and a is told so here.
    c.SetRemoteIceLite(param.b_is_lite);
    c.SetRemoteIceParameters(b.params());
    c.MaybeStartGathering({any_loopback});
  });
  b.OnNetwork([&](P2PTransportChannel& c) {
    c.SetIceRole(ICEROLE_CONTROLLED);
    c.SetRemoteIceParameters(a.params());
    c.MaybeStartGathering({any_loopback});
  });
  // Candidates are read without waiting, so they must have been reported by the time OnNetwork
  // returned. Only IPv6 may be absent on a host; an IPv4 run without candidates fails.
  if (a.candidates().empty() && param.family == AF_INET6) GTEST_SKIP() << "no IPv6 loopback";
  ASSERT_EQ(a.candidates().size(), 1u);
  ASSERT_EQ(b.candidates().size(), 1u);
  EXPECT_EQ(a.candidates()[0].type(), LOCAL_PORT_TYPE);
  EXPECT_EQ(a.candidates()[0].address().family(), param.family);
  a.OnNetwork([&](P2PTransportChannel& c) { c.AddRemoteCandidate(b.candidates()[0]); });
  // A lite agent learns the full agent's address from its checks alone.
  if (!param.b_is_lite)
    b.OnNetwork([&](P2PTransportChannel& c) { c.AddRemoteCandidate(a.candidates()[0]); });

  ASSERT_TRUE(a.WaitFor([&] { return a.writable_locked(); }));
  ASSERT_TRUE(b.WaitFor([&] { return b.writable_locked(); }));
  // The result is the number of bytes sent.
  EXPECT_EQ(a.OnNetwork([](P2PTransportChannel& c) { return c.SendPacket("ping", 4, 0); }), 4);
  ASSERT_TRUE(b.WaitFor([&] { return !b.received_locked().empty(); }));
  EXPECT_EQ(b.received_locked().front(), "ping");
  EXPECT_EQ(b.OnNetwork([](P2PTransportChannel& c) { return c.SendPacket("pong", 4, 0); }), 4);
  ASSERT_TRUE(a.WaitFor([&] { return !a.received_locked().empty(); }));
  EXPECT_EQ(a.received_locked().front(), "pong");
  EXPECT_EQ(a.state_locked(), IceTransportState::kConnected);
}

INSTANTIATE_TEST_SUITE_P(Cases, P2PTransportChannelTest,
                         ::testing::Values(ChannelCase{"Ipv4", AF_INET, false},
                                           ChannelCase{"Ipv6", AF_INET6, false},
                                           ChannelCase{"Ipv4Lite", AF_INET, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(P2PTransportChannelSendTest, SendFailsBeforeWritable) {
  ChannelUnderTest a("alfa");
  // No remote parameters or candidates were given, so nothing can be writable: the send returns -1
  // and the reason is left in GetError.
  EXPECT_EQ(a.OnNetwork([](P2PTransportChannel& c) { return c.SendPacket("x", 1, 0); }), -1);
  EXPECT_EQ(a.OnNetwork([](P2PTransportChannel& c) { return c.GetError(); }), ENOTCONN);
}

}  // namespace
}  // namespace cricket
