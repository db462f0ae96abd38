// Drives an ICE agent with hostile packets. Raw bytes go in as they are, and
// the input is also turned into checks and responses signed with the right
// password, so that the paths behind the integrity check are reached too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/p2p/base/ice_agent.h"

namespace {

// A port with one fixed local candidate that reports every send as complete and puts nothing on
// the wire, so the agent runs without a network.
class NullPort : public cricket::Port {
 public:
  NullPort() : addr_(*rtc::SocketAddress::Parse("10.0.0.1:5000")) {
    candidates_.emplace_back(1, "udp", addr_, 2130706431, "ours", "ours-pwd-0123456789abcd",
                             cricket::LOCAL_PORT_TYPE, 0, "1");
  }
  const std::vector<cricket::Candidate>& Candidates() const override { return candidates_; }
  const rtc::SocketAddress& GetLocalAddress() const override { return addr_; }
  int SendTo(const void*, size_t n, const rtc::SocketAddress&) override {
    return static_cast<int>(n);
  }
  int GetError() override { return 0; }

 private:
  rtc::SocketAddress addr_;
  std::vector<cricket::Candidate> candidates_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes are taken as settings: bit 0 of the first selects lite mode, bit 1 the role, and the
  // second is the tiebreaker. A first byte of 3 means lite and controlling.
  if (size < 2) return 0;
  // The port and the observer are declared before the agent, which holds pointers to them, so they
  // are destroyed after it.
  NullPort port;
  cricket::IceAgentObserver observer;
  cricket::IceConfig config;
  config.ice_lite = data[0] & 1;
  cricket::IceAgent agent(config, &observer);
  agent.SetIceRole(data[0] & 2 ? cricket::ICEROLE_CONTROLLING : cricket::ICEROLE_CONTROLLED);
  agent.SetIceTiebreaker(data[1]);
  agent.SetLocalParameters({"ours", "ours-pwd-0123456789abcd"});
  agent.SetRemoteParameters({"them", "them-pwd-0123456789abcd"});
  agent.AddPort(&port, 0);
  const rtc::SocketAddress peer = *rtc::SocketAddress::Parse("10.0.0.2:6000");
  agent.AddRemoteCandidate(cricket::Candidate(1, "udp", peer, 1000, "them", "", "host", 0, "2"), 0);
  // Time is a plain counter moved by hand, which makes a run repeatable for the same input.
  int64_t now = 0;
  agent.OnTimer(now);

  std::span<const uint8_t> in(data + 2, size - 2);
  agent.OnReadPacket(&port, reinterpret_cast<const char*>(in.data()), in.size(), peer, now);

  // The same bytes as the attributes of signed messages.
  for (uint16_t type : {cricket::STUN_BINDING_REQUEST, cricket::STUN_BINDING_RESPONSE,
                        cricket::STUN_BINDING_ERROR_RESPONSE}) {
    auto parsed = cricket::StunMessage::Parse(in);
    cricket::StunMessage msg(type);
    // Input that does not parse still yields a signed message, only without attributes.
    if (parsed) {
      for (auto& a : parsed->attributes()) {
        // Integrity and fingerprint from the input are left out, because valid ones are computed
        // over the finished message below.
        if (a->type() == cricket::STUN_ATTR_MESSAGE_INTEGRITY ||
            a->type() == cricket::STUN_ATTR_FINGERPRINT)
          continue;
        // An attribute is copied by writing it to a buffer and reading it back into a new one
        // owned by msg. Types without a known value type are copied as byte strings; those that
        // fail to write, create or read are dropped.
        rtc::ByteBufferWriter w;
        if (!a->Write(&w)) continue;
        auto copy = cricket::StunAttribute::Create(
            parsed->GetAttributeValueType(a->type()) == cricket::STUN_VALUE_UNKNOWN
                ? cricket::STUN_VALUE_BYTE_STRING
                : parsed->GetAttributeValueType(a->type()),
            a->type(), a->length(), &msg);
        rtc::ByteBufferReader r(w.Data(), w.Length());
        if (copy && copy->Read(&r)) msg.AddAttribute(std::move(copy));
      }
    }
    // A check is signed with the password of the side that receives it, and a response with the
    // one its request used. Requests to the agent therefore take its local password, and answers
    // to its own checks take the remote one.
    msg.AddMessageIntegrity(type == cricket::STUN_BINDING_REQUEST ? "ours-pwd-0123456789abcd"
                                                                  : "them-pwd-0123456789abcd");
    // Must come last, as the fingerprint covers everything before it, the integrity attribute
    // included.
    msg.AddFingerprint();
    rtc::ByteBufferWriter out;
    if (!msg.Write(&out)) continue;
    now += 20;
    agent.OnReadPacket(&port, reinterpret_cast<const char*>(out.Data()), out.Length(), peer, now);
    agent.OnTimer(now);
  }
  // At most five timers are followed, since an agent may keep setting new ones and the input would
  // never end. The max below keeps time from going backwards when a timer is already overdue.
  for (int i = 0; i < 5; ++i) {
    auto t = agent.NextTimerMs();
    if (!t) break;
    now = std::max(now, *t);
    agent.OnTimer(now);
  }
  agent.SendPacket("x", 1);
  return 0;
}
