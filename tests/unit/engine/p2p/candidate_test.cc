/*
 * Checks the numbers and strings derived from ICE candidates: candidate priority, foundation,
 * printable form and the priority of a local and remote pair.
 */
#include "engine/p2p/base/candidate.h"

#include <gtest/gtest.h>

#include "engine/p2p/base/connection.h"

namespace cricket {
namespace {

TEST(CandidateTest, PriorityFollowsTheFormula) {
  // RFC 8445 5.1.2.1 with the recommended type preferences.
  EXPECT_EQ(ComputeCandidatePriority(126, 65535, 1), 0x7EFFFFFFu);
  // The type preference fills the top byte (100 = 0x64), the local preference the middle 16 bits,
  // and 256 minus the component the low byte, here 0xFF.
  EXPECT_EQ(ComputeCandidatePriority(100, 0, 1), 0x640000FFu);
  EXPECT_EQ(ComputeCandidatePriority(0, 0, 2), 0xFEu);
  // The type must outweigh the local preference, so the better type gets 1 and the worse one
  // 65535.
  EXPECT_GT(ComputeCandidatePriority(TypePreference(LOCAL_PORT_TYPE), 1, 1),
            ComputeCandidatePriority(TypePreference(PRFLX_PORT_TYPE), 65535, 1));
  EXPECT_GT(ComputeCandidatePriority(TypePreference(PRFLX_PORT_TYPE), 1, 1),
            ComputeCandidatePriority(TypePreference(STUN_PORT_TYPE), 65535, 1));
}

TEST(CandidateTest, FoundationDependsOnTypeBaseAndProtocol) {
  auto a = *rtc::SocketAddress::Parse("10.0.0.1:1000");
  auto a_other_port = *rtc::SocketAddress::Parse("10.0.0.1:2000");
  auto b = *rtc::SocketAddress::Parse("10.0.0.2:1000");
  EXPECT_EQ(ComputeFoundation("host", "udp", "", a), ComputeFoundation("host", "udp", "", a_other_port));
  EXPECT_NE(ComputeFoundation("host", "udp", "", a), ComputeFoundation("host", "udp", "", b));
  EXPECT_NE(ComputeFoundation("host", "udp", "", a), ComputeFoundation("srflx", "udp", "", a));
  EXPECT_NE(ComputeFoundation("host", "udp", "", a), ComputeFoundation("host", "tcp", "", a));
}

TEST(CandidateTest, ToStringLeavesThePasswordOut) {
  Candidate c(1, "udp", *rtc::SocketAddress::Parse("127.0.0.1:9"), 1, "ufrag", "s3cret-pwd",
              LOCAL_PORT_TYPE, 0, "f");
  EXPECT_EQ(c.ToString().find("s3cret-pwd"), std::string::npos);
  // The ufrag must still appear, so an empty string would not pass.
  EXPECT_NE(c.ToString().find("ufrag"), std::string::npos);
}

TEST(CandidateTest, PairPriorityFollowsTheFormula) {
  // RFC 8445 6.1.2.3: 2^32*MIN(G,D) + 2*MAX(G,D) + (G>D?1:0).
  Candidate local, remote;
  local.set_priority(100);
  remote.set_priority(200);
  Connection conn(nullptr, nullptr, local, remote);
  // True makes the local side G: G = 100 is below D = 200, so nothing is added. False swaps them
  // and adds 1.
  EXPECT_EQ(conn.priority(true), (100ull << 32) + 400);
  EXPECT_EQ(conn.priority(false), (100ull << 32) + 400 + 1);
}

}  // namespace
}  // namespace cricket
