/*
 * Runs pairs of ICE agents against each other on a simulated network with a simulated clock, so
 * that timeouts of many seconds cost no real waiting. Each test builds the network first and the
 * peers after it, hands over credentials and candidates through Exchange or by hand, and then lets
 * RunUntil or Advance deliver packets and fire timers. Nothing happens between those calls, so the
 * assertions read agent state that stands still. Times are milliseconds on the network's clock.
 */
#include "engine/p2p/base/ice_agent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "virtual_network.h"

namespace cricket {
namespace {

struct Recorder : IceAgentObserver {
  std::vector<IceTransportState> states;
  std::vector<std::string> data;
  int role_changes = 0;
  void OnIceStateChanged(IceTransportState s) override { states.push_back(s); }
  void OnReadPacket(Connection*, const char* d, size_t n, int64_t) override {
    // Copies the bytes, because the tests compare them long after the delivery buffer is gone.
    data.emplace_back(d, n);
  }
  void OnRoleChanged(IceRole) override { ++role_changes; }
};

// One side of a test call: an agent with one port on the virtual network.
struct Peer {
  Peer(VirtualNetwork* net, const std::string& ip, const std::string& ufrag, IceRole role,
       IceConfig config = {})
      : params{ufrag, ufrag + "-password-0123456789"},
        port(net, *rtc::SocketAddress::Parse(ip + ":5000"), params.ufrag, params.pwd),
        agent(config, &recorder) {
    agent.SetIceRole(role);
    agent.SetLocalParameters(params);
    agent.AddPort(&port, net->now_ms());
    // The network keeps raw pointers to the port and the agent and has no way to detach them, so a
    // Peer must stay at its address and outlive the last RunUntil or Advance.
    net->Attach(&port, &agent);
    net->AddAgent(&agent);
  }
  // The order of these members matters: port is built from params, and agent takes a pointer to
  // recorder, so both have to exist first. On destruction the agent goes first, before the
  // recorder and the port it was given.
  IceParameters params;
  FakePort port;
  Recorder recorder;
  IceAgent agent;
};

// Credentials go in before candidates. When the flag is false, b still gets a's credentials but
// not its candidate, so it can learn a's address only from the checks that a sends.
void Exchange(VirtualNetwork& net, Peer& a, Peer& b, bool trickle_b_to_a = true) {
  a.agent.SetRemoteParameters(b.params);
  b.agent.SetRemoteParameters(a.params);
  a.agent.AddRemoteCandidate(b.port.Candidates()[0], net.now_ms());
  if (trickle_b_to_a) b.agent.AddRemoteCandidate(a.port.Candidates()[0], net.now_ms());
}

// Being connected is not enough here: the selected pair must also be nominated on both sides. The
// middle test keeps a missing selected pair from being dereferenced.
bool BothConnected(Peer& a, Peer& b) {
  auto nominated = [](Peer& p) {
    return p.agent.state() == IceTransportState::kConnected && p.agent.selected_connection() &&
           p.agent.selected_connection()->nominated();
  };
  return nominated(a) && nominated(b);
}

TEST(IceAgentTest, TwoAgentsConnectAndNominateAndCarryData) {
  VirtualNetwork net;
  Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLING);
  Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLED);
  Exchange(net, a, b);
  ASSERT_TRUE(net.RunUntil([&] { return BothConnected(a, b); }, 5000));
  // The clock starts at 1000, so this allows less than 1000 ms of simulated time. With the default
  // delay of 10 ms each way, a check and its answer take 20 ms.
  EXPECT_LT(net.now_ms(), 1000 + 1000);
  EXPECT_EQ(a.recorder.states.front(), IceTransportState::kChecking);
  EXPECT_EQ(a.agent.SendPacket("hello", 5), 5);
  EXPECT_EQ(b.agent.SendPacket("world", 5), 5);
  net.Advance(100);
  EXPECT_EQ(b.recorder.data, std::vector<std::string>{"hello"});
  EXPECT_EQ(a.recorder.data, std::vector<std::string>{"world"});
}

TEST(IceAgentTest, PairsOfOneFoundationWaitForTheFirstToSucceed) {
  VirtualNetwork net;
  Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLING);
  Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLED);
  // A second port of b on the same address: its candidate shares the foundation.
  FakePort b2(&net, *rtc::SocketAddress::Parse("10.0.0.2:5001"), b.params.ufrag, b.params.pwd);
  b.agent.AddPort(&b2, net.now_ms());
  net.Attach(&b2, &b.agent);
  ASSERT_EQ(b2.Candidates()[0].foundation(), b.port.Candidates()[0].foundation());
  Exchange(net, a, b);
  // Exchange announces only b.port, so the second candidate is added by hand. That gives a two
  // pairs from its single port.
  a.agent.AddRemoteCandidate(b2.Candidates()[0], net.now_ms());
  auto conns = a.agent.connections();
  ASSERT_EQ(conns.size(), 2u);
  // No simulated time has passed yet, so these are the states straight after pairing, before a
  // check could be answered.
  EXPECT_EQ(conns[0]->state(), IceCandidatePairState::WAITING);
  EXPECT_EQ(conns[1]->state(), IceCandidatePairState::FROZEN);
  ASSERT_TRUE(net.RunUntil([&] {
    return conns[0]->state() == IceCandidatePairState::SUCCEEDED &&
           conns[1]->state() == IceCandidatePairState::SUCCEEDED;
  }, 5000));
  ASSERT_TRUE(net.RunUntil([&] { return BothConnected(a, b); }, 5000));
}

TEST(IceAgentTest, ControlledSideLearnsPeerReflexiveCandidate) {
  VirtualNetwork net;
  Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLING);
  Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLED);
  Exchange(net, a, b, /*trickle_b_to_a=*/false);
  ASSERT_TRUE(net.RunUntil([&] { return BothConnected(a, b); }, 5000));
  // b was told no candidate at all, so its single entry must come from an incoming check.
  ASSERT_EQ(b.agent.remote_candidates().size(), 1u);
  EXPECT_TRUE(b.agent.remote_candidates()[0].is_prflx());
}

// The parameter is the role that both peers start in, which makes a conflict certain in either
// case.
class IceAgentRoleConflictTest : public ::testing::TestWithParam<IceRole> {};

TEST_P(IceAgentRoleConflictTest, ResolvesByTiebreaker) {
  VirtualNetwork net;
  Peer a(&net, "10.0.0.1", "aaaa", GetParam());
  Peer b(&net, "10.0.0.2", "bbbb", GetParam());
  a.agent.SetIceTiebreaker(100);
  b.agent.SetIceTiebreaker(200);
  Exchange(net, a, b);
  ASSERT_TRUE(net.RunUntil([&] { return BothConnected(a, b); }, 10000));
  // The larger tie-breaker ends up controlling (RFC 8445 7.3.1.1).
  EXPECT_EQ(b.agent.GetIceRole(), ICEROLE_CONTROLLING);
  EXPECT_EQ(a.agent.GetIceRole(), ICEROLE_CONTROLLED);
  // One switch settles either case. If both start controlling, a (100) gives way to b (200); if
  // both start controlled, b takes over and a stays as it is.
  EXPECT_EQ(a.recorder.role_changes + b.recorder.role_changes, 1);
}

INSTANTIATE_TEST_SUITE_P(BothSame, IceAgentRoleConflictTest,
                         ::testing::Values(ICEROLE_CONTROLLING, ICEROLE_CONTROLLED));

TEST(IceAgentTest, ConnectsThroughHeavyLoss) {
  // Fixed seeds make each loss pattern repeatable, so a seed named in a failure can be run again.
  // At 40% loss a check and its answer both get through with a chance of 0.6 * 0.6 = 0.36, so
  // resending has to do the work.
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    VirtualNetwork net(seed);
    net.set_loss(0.4);
    Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLING);
    Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLED);
    Exchange(net, a, b);
    EXPECT_TRUE(net.RunUntil([&] { return BothConnected(a, b); }, 30000)) << "seed " << seed;
  }
}

TEST(IceAgentTest, FailsWhenNothingGetsThrough) {
  VirtualNetwork net;
  net.set_loss(1.0);
  Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLING);
  Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLED);
  Exchange(net, a, b);
  ASSERT_TRUE(net.RunUntil([&] { return a.agent.state() == IceTransportState::kFailed; }, 60000));
  EXPECT_FALSE(a.agent.writable());
  // With no writable pair SendPacket returns -1 and not the byte count, which would be 1.
  EXPECT_EQ(a.agent.SendPacket("x", 1), -1);
}

TEST(IceAgentTest, ConsentExpiresThirtySecondsAfterThePeerGoesSilent) {
  VirtualNetwork net;
  Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLING);
  Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLED);
  Exchange(net, a, b);
  ASSERT_TRUE(net.RunUntil([&] { return BothConnected(a, b); }, 5000));
  // Consent checks keep an idle pair alive.
  net.Advance(60000);
  EXPECT_EQ(a.agent.state(), IceTransportState::kConnected);
  const int64_t silent_from = net.now_ms();
  net.Block(b.port.GetLocalAddress(), true);
  ASSERT_TRUE(net.RunUntil([&] { return !a.agent.writable(); }, 60000));
  // Consent runs from the last answer and not from the moment of the block, so the lapse can be
  // shorter than 30000; the lower bound leaves 6000 ms for that gap. The extra 100 ms at the top
  // covers answers already under way, which still arrive up to 10 ms after the block.
  const int64_t lapse = net.now_ms() - silent_from;
  EXPECT_GE(lapse, 24000);  // the last response came at most one interval before
  EXPECT_LE(lapse, 30000 + 100);
  EXPECT_EQ(a.agent.state(), IceTransportState::kFailed);
  // b still hears a's checks (which trigger checks of its own) but gets no
  // answers: it fails once those run out too.
  EXPECT_TRUE(net.RunUntil([&] { return b.agent.state() == IceTransportState::kFailed; }, 40000));
}

TEST(IceAgentTest, RejectsChecksWithWrongCredentials) {
  VirtualNetwork net;
  Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLING);
  Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLED);
  IceParameters wrong = a.params;
  // The ufrag stays right, so b's checks name a correctly and fail on the password alone.
  wrong.pwd = "not-the-password-of-a";
  a.agent.SetRemoteParameters(b.params);
  b.agent.SetRemoteParameters(wrong);
  a.agent.AddRemoteCandidate(b.port.Candidates()[0], net.now_ms());
  b.agent.AddRemoteCandidate(a.port.Candidates()[0], net.now_ms());
  // b keys its checks with the wrong password: a answers 401 and b never
  // gets writable. a's own checks are fine, so a is.
  net.Advance(3000);
  // This shows that something does not happen, so the test runs for a fixed time instead of
  // waiting for a condition.
  EXPECT_FALSE(b.agent.writable());
  EXPECT_TRUE(a.agent.writable());
  EXPECT_EQ(b.agent.SendPacket("x", 1), -1);
}

TEST(IceAgentTest, FullAgentConnectsToLiteAgent) {
  VirtualNetwork net;
  IceConfig lite;
  lite.ice_lite = true;
  Peer a(&net, "10.0.0.1", "aaaa", ICEROLE_CONTROLLED);  // becomes controlling
  Peer b(&net, "10.0.0.2", "bbbb", ICEROLE_CONTROLLING, lite);
  a.agent.SetRemoteIceLite(true);
  // Both peers asked for the opposite role. The lite setting overrides b's request and
  // SetRemoteIceLite overrides a's, because a full agent controls when the other side is lite.
  EXPECT_EQ(a.agent.GetIceRole(), ICEROLE_CONTROLLING);
  EXPECT_EQ(b.agent.GetIceRole(), ICEROLE_CONTROLLED);
  // The lite side knows nothing of the full side until its checks arrive.
  a.agent.SetRemoteParameters(b.params);
  a.agent.AddRemoteCandidate(b.port.Candidates()[0], net.now_ms());
  ASSERT_TRUE(net.RunUntil([&] { return BothConnected(a, b); }, 5000));
  EXPECT_TRUE(b.agent.remote_candidates()[0].is_prflx());
  EXPECT_EQ(b.agent.SendPacket("lite", 4), 4);
  net.Advance(50);
  EXPECT_EQ(a.recorder.data, std::vector<std::string>{"lite"});
  // The lite side keeps the pair while consent checks come in.
  net.Advance(60000);
  EXPECT_TRUE(b.agent.writable());
  // Silencing a stops the incoming checks, and b has to give up the pair from their absence.
  net.Block(a.port.GetLocalAddress(), true);
  ASSERT_TRUE(net.RunUntil([&] { return !b.agent.writable(); }, 40000));
}

}  // namespace
}  // namespace cricket
