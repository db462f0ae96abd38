// The agent's answers to hand-made checks (RFC 8445 7.3, RFC 5389 7.3).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/p2p/base/ice_agent.h"
#include "virtual_network.h"

namespace cricket {
namespace {

// A port that keeps what the agent sends.
class CapturePort : public Port {
 public:
  // Offers one host candidate whose ufrag and password are the ones the tests also give the agent
  // as local parameters.
  CapturePort() : addr_(*rtc::SocketAddress::Parse("10.0.0.1:5000")) {
    candidates_.emplace_back(1, "udp", addr_, ComputeCandidatePriority(126, 50000, 1), "ours",
                             "ours-password-0123456789", LOCAL_PORT_TYPE, 0, "1");
  }
  const std::vector<Candidate>& Candidates() const override { return candidates_; }
  const rtc::SocketAddress& GetLocalAddress() const override { return addr_; }
  // Copies the bytes, since the caller's buffer need not outlive the call, and reports the full
  // length as sent. The destination is not recorded.
  int SendTo(const void* d, size_t n, const rtc::SocketAddress&) override {
    sent.emplace_back(static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n);
    return static_cast<int>(n);
  }
  int GetError() override { return 0; }
  std::vector<std::vector<uint8_t>> sent;

 private:
  rtc::SocketAddress addr_;
  std::vector<Candidate> candidates_;
};

// The tests never give the agent this address as a remote candidate, so packets from it come from
// an unknown source.
const rtc::SocketAddress kPeer = *rtc::SocketAddress::Parse("10.0.0.2:6000");

struct CheckCase {
  const char* what;
  const char* username;  // null: none
  const char* key;       // null: no MESSAGE-INTEGRITY
  uint16_t extra_attr;   // 0: none
  int expected_error;    // 0: success
  bool expect_integrity;
};

class IceAgentCheckTest : public ::testing::TestWithParam<CheckCase> {};

// Sends one hand-built binding request into the agent and judges the first packet it sends back.
// The port and observer are declared before the agent, so they outlive it.
TEST_P(IceAgentCheckTest, AnswersChecks) {
  const CheckCase& c = GetParam();
  CapturePort port;
  IceAgentObserver observer;
  IceAgent agent(IceConfig{}, &observer);
  // The check carries ICE-CONTROLLING, so the agent must be controlled; equal roles would bring
  // role conflict handling into the answer.
  agent.SetIceRole(ICEROLE_CONTROLLED);
  agent.SetLocalParameters({"ours", "ours-password-0123456789"});
  agent.SetRemoteParameters({"them", "them-password-0123456789"});
  agent.AddPort(&port, 0);

  StunMessage check(STUN_BINDING_REQUEST);
  if (c.username)
    check.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME, c.username));
  check.AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, 12345));
  check.AddAttribute(std::make_unique<StunUInt64Attribute>(STUN_ATTR_ICE_CONTROLLING, 1));
  // Added before the integrity attribute so that the HMAC covers it; STUN ignores what follows
  // MESSAGE-INTEGRITY, apart from FINGERPRINT.
  if (c.extra_attr)
    check.AddAttribute(std::make_unique<StunByteStringAttribute>(c.extra_attr, "?"));
  if (c.key) check.AddMessageIntegrity(c.key);
  // FINGERPRINT must come last, because its CRC covers the message before it.
  check.AddFingerprint();
  rtc::ByteBufferWriter buf;
  ASSERT_TRUE(check.Write(&buf));
  agent.OnReadPacket(&port, reinterpret_cast<const char*>(buf.Data()), buf.Length(), kPeer, 10);

  ASSERT_FALSE(port.sent.empty()) << c.what;
  // The agent has to answer before it sends a check of its own on this port, since only the first
  // packet is read here.
  auto answer = StunMessage::Parse(port.sent[0]);
  ASSERT_TRUE(answer) << c.what;
  EXPECT_EQ(answer->transaction_id(), check.transaction_id());
  EXPECT_TRUE(StunMessage::ValidateFingerprint(port.sent[0]));
  EXPECT_EQ(answer->HasMessageIntegrity(), c.expect_integrity) << c.what;
  // An answer is signed with the same key as the request, which is the password of the side that
  // received the check.
  if (c.expect_integrity) EXPECT_TRUE(answer->ValidateMessageIntegrity("ours-password-0123456789"));
  if (c.expected_error == 0) {
    ASSERT_EQ(answer->type(), STUN_BINDING_RESPONSE) << c.what;
    // The answer reports the source address the agent saw, which here is the peer's.
    EXPECT_EQ(answer->GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS)->GetAddress(), kPeer);
    // The sender became a peer-reflexive candidate with the priority it sent.
    ASSERT_EQ(agent.remote_candidates().size(), 1u);
    EXPECT_EQ(agent.remote_candidates()[0].priority(), 12345u);
  } else {
    ASSERT_EQ(answer->type(), STUN_BINDING_ERROR_RESPONSE) << c.what;
    EXPECT_EQ(answer->GetErrorCodeValue(), c.expected_error) << c.what;
    // A refused check must not leave a peer-reflexive candidate behind.
    EXPECT_TRUE(agent.remote_candidates().empty());
    if (c.expected_error == 420) {
      ASSERT_TRUE(answer->GetUnknownAttributes());
      // The 420 answer names the attribute it did not understand. 0x0077 is below 0x8000, the
      // range STUN requires a receiver to understand; 0xC0DE is above it, so that case succeeds.
      EXPECT_EQ(answer->GetUnknownAttributes()->GetType(0), c.extra_attr);
    }
  }
}

// The 400 and 401 answers carry no integrity, as the request was not authenticated. The 420 case
// has valid credentials, so its error is signed like a success.
INSTANTIATE_TEST_SUITE_P(
    Cases, IceAgentCheckTest,
    ::testing::Values(
        CheckCase{"valid", "ours:them", "ours-password-0123456789", 0, 0, true},
        CheckCase{"unknown optional attribute", "ours:them", "ours-password-0123456789", 0xC0DE, 0,
                  true},
        CheckCase{"no username", nullptr, "ours-password-0123456789", 0, 400, false},
        CheckCase{"no integrity", "ours:them", nullptr, 0, 400, false},
        CheckCase{"someone else's ufrag", "other:them", "ours-password-0123456789", 0, 401, false},
        CheckCase{"wrong remote ufrag", "ours:nope", "ours-password-0123456789", 0, 401, false},
        CheckCase{"wrong password", "ours:them", "guess", 0, 401, false},
        CheckCase{"unknown required attribute", "ours:them", "ours-password-0123456789", 0x0077,
                  420, true}));

TEST(IceAgentCheckTest, DropsDataFromUnknownSourcesAndUnfingerprintedStun) {
  CapturePort port;
  // Overrides just the data callback; the others keep the base class behaviour.
  struct : IceAgentObserver {
    int packets = 0;
    void OnReadPacket(Connection*, const char*, size_t, int64_t) override { ++packets; }
  } observer;
  IceAgent agent(IceConfig{}, &observer);
  agent.SetLocalParameters({"ours", "ours-password-0123456789"});
  agent.AddPort(&port, 0);
  agent.OnReadPacket(&port, "\x80\x00data", 6, kPeer, 0);
  // Username and key match the agent's local parameters, but AddFingerprint is not called, unlike
  // in the parameterized test.
  StunMessage check(STUN_BINDING_REQUEST);
  check.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME, "ours:them"));
  check.AddMessageIntegrity("ours-password-0123456789");
  rtc::ByteBufferWriter buf;
  check.Write(&buf);
  agent.OnReadPacket(&port, reinterpret_cast<const char*>(buf.Data()), buf.Length(), kPeer, 0);
  // Checked after both packets, so neither may reach the observer. The empty sent list also rules
  // out an error answer: these packets are dropped silently, while a fingerprinted check with bad
  // credentials gets a 400 or 401.
  EXPECT_EQ(observer.packets, 0);
  EXPECT_TRUE(port.sent.empty());
}

}  // namespace
}  // namespace cricket
