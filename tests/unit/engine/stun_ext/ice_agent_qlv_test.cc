// The agent's play-mode and probe additions, against a port that keeps what is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/p2p/base/ice_agent.h"

namespace cricket {
namespace {

class CapturePort : public Port {
 public:
  CapturePort() : addr_(*rtc::SocketAddress::Parse("10.0.0.1:5000")) {
    candidates_.emplace_back(1, "udp", addr_, ComputeCandidatePriority(126, 50000, 1), "ours",
                             "ours-password-0123456789", LOCAL_PORT_TYPE, 0, "1");
  }
  const std::vector<Candidate>& Candidates() const override { return candidates_; }
  const rtc::SocketAddress& GetLocalAddress() const override { return addr_; }
  int SendTo(const void* d, size_t n, const rtc::SocketAddress& to) override {
    sent.push_back({std::vector<uint8_t>(static_cast<const uint8_t*>(d),
                                         static_cast<const uint8_t*>(d) + n),
                    to});
    return static_cast<int>(n);
  }
  int GetError() override { return 0; }
  struct Sent {
    std::vector<uint8_t> bytes;
    rtc::SocketAddress to;
  };
  std::vector<Sent> sent;

 private:
  rtc::SocketAddress addr_;
  std::vector<Candidate> candidates_;
};

class CountingObserver : public IceAgentObserver {
 public:
  void OnConnectSessionCreated(const std::string& text) override { texts.push_back(text); }
  void OnConnectCheckMtu(bool passed) override { verdicts.push_back(passed); }
  std::vector<std::string> texts;
  std::vector<bool> verdicts;
};

Candidate Remote(const std::string& address, int mode, const std::string& url) {
  Candidate c(1, "udp", *rtc::SocketAddress::Parse(address), ComputeCandidatePriority(126, 1, 1),
              "them", "them-password-0123456789", LOCAL_PORT_TYPE, 0, address);
  c.set_qlv_signaling_mode(mode);
  c.set_stream_url(url);
  return c;
}

class IceAgentQlv : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.SetIceRole(ICEROLE_CONTROLLING);
    agent_.SetLocalParameters({"ours", "ours-password-0123456789"});
    agent_.SetRemoteParameters({"them", "them-password-0123456789"});
    agent_.AddPort(&port_, 0);
  }
  // Runs the agent's timers until `ms`.
  void RunUntil(int64_t ms) {
    while (auto next = agent_.NextTimerMs()) {
      if (*next > ms) break;
      agent_.OnTimer(*next);
    }
  }
  void Feed(const StunMessage& m, const rtc::SocketAddress& from, int64_t now) {
    rtc::ByteBufferWriter buf;
    ASSERT_TRUE(m.Write(&buf));
    agent_.OnReadPacket(&port_, reinterpret_cast<const char*>(buf.Data()), buf.Length(), from, now);
  }
  CapturePort port_;
  CountingObserver observer_;
  IceAgent agent_{IceConfig{}, &observer_};
};

TEST_F(IceAgentQlv, ChecksCarryTheStreamUrlAndMtuPadding) {
  agent_.AddRemoteCandidate(Remote("10.0.0.2:6000", 2, "webrtc://h/a|b"), 0);
  RunUntil(100);
  ASSERT_FALSE(port_.sent.empty());
  auto check = StunMessage::Parse(port_.sent[0].bytes);
  ASSERT_TRUE(check);
  EXPECT_GT(port_.sent[0].bytes.size(), 1200u);
  ASSERT_NE(check->GetByteString(STUN_ATTR_QLV_STREAM_URL), nullptr);
  EXPECT_EQ(check->GetByteString(STUN_ATTR_QLV_STREAM_URL)->GetString(), "webrtc://h/a/b");
  EXPECT_NE(check->GetByteString(STUN_ATTR_MTU_PADDING), nullptr);
  EXPECT_TRUE(check->ValidateMessageIntegrity("them-password-0123456789"));

  // The answer to a padded check passes the probe once.
  StunMessage response(STUN_BINDING_RESPONSE, check->transaction_id());
  response.AddMessageIntegrity("them-password-0123456789");
  response.AddFingerprint();
  Feed(response, port_.sent[0].to, 110);
  EXPECT_EQ(observer_.verdicts, std::vector<bool>{true});
}

TEST_F(IceAgentQlv, ConnectSessionTextOncePerPortForEachConnection) {
  for (const char* a : {"10.0.0.2:6000", "10.0.0.3:6000", "10.0.0.4:6000"}) {
    agent_.AddRemoteCandidate(Remote(a, 0, ""), 0);
  }
  ASSERT_EQ(agent_.connections().size(), 3u);
  RunUntil(200);
  auto peer = *rtc::SocketAddress::Parse("10.0.0.2:6000");
  std::vector<std::string> checks;
  for (const auto& sent : port_.sent) {
    auto m = StunMessage::Parse(sent.bytes);
    if (m && m->type() == STUN_BINDING_REQUEST && sent.to == peer) checks.push_back(m->transaction_id());
  }
  ASSERT_FALSE(checks.empty());
  auto answer = [&](const std::string& tid, const char* pwd) {
    StunMessage response(STUN_BINDING_RESPONSE, tid);
    response.AddAttribute(std::make_unique<StunStringAttribute>(STUN_ATTR_QLV_STRING, "sess-1"));
    if (pwd) response.AddMessageIntegrity(pwd);
    response.AddFingerprint();
    return response;
  };
  // Not an answer to a check of ours, not keyed with the peer's password, or not from the peer: nothing.
  Feed(answer("0123456789ab", "them-password-0123456789"), peer, 210);
  Feed(answer(checks[0], nullptr), peer, 211);
  Feed(answer(checks[0], "wrong-password-012345678"), peer, 212);
  Feed(answer(checks[0], "them-password-0123456789"), *rtc::SocketAddress::Parse("10.9.9.9:6000"), 213);
  EXPECT_TRUE(observer_.texts.empty());
  Feed(answer(checks[0], "them-password-0123456789"), peer, 214);
  if (checks.size() > 1) Feed(answer(checks[1], "them-password-0123456789"), peer, 215);
  EXPECT_EQ(observer_.texts, (std::vector<std::string>(3, "sess-1")));
}

}  // namespace
}  // namespace cricket
