/*
 * Runs the connectivity checks of one candidate pair and tracks what they reveal about it. Ping
 * obtains a message from the agent and queues it as a ConnectionRequest; its outcome comes back
 * through the private handlers, which update the pair first and then inform the agent. The agent
 * decides on selection, role changes and expiry, while this class keeps only per-pair state and
 * timestamps, where -1 means that the event has not happened yet.
 */
#include "engine/p2p/base/connection.h"

#include <algorithm>
#include <sstream>

#include "engine/p2p/base/ice_agent.h"
#include "engine/rtc_base/logging.h"

namespace cricket {

// A connectivity check on one pair (RFC 8445 7.2.4).
class ConnectionRequest : public StunRequest {
 public:
  // Nomination and role are stored as they were when the check was sent, since both may have
  // changed by the time the answer arrives.
  ConnectionRequest(Connection* conn, std::unique_ptr<StunMessage> msg, bool nominating,
                    bool controlling, int max_sends)
      : StunRequest(std::move(msg)), conn_(conn), nominating_(nominating),
        controlling_(controlling), max_sends_(max_sends) {}

  void OnResponse(const StunMessage& response) override {
    conn_->OnRequestResponse(response, nominating_, first_sent_ms());
  }
  void OnErrorResponse(const StunMessage& response) override {
    // A role conflict says nothing about the path, so the pair is not marked as failed and the
    // agent handles it.
    if (response.GetErrorCodeValue() == STUN_ERROR_ROLE_CONFLICT) {
      conn_->OnRequestErrorResponse(response, controlling_);
    } else {
      RTC_LOG(LS_WARNING) << conn_->ToString() << ": check failed with error "
                          << response.GetErrorCodeValue();
      conn_->OnRequestTimeout(nominating_);
    }
  }
  void OnTimeout() override { conn_->OnRequestTimeout(nominating_); }
  int max_sends() const override { return max_sends_; }
  void OnMtuCheckResult(bool passed) override { conn_->OnMtuCheckResult(passed); }

 private:
  Connection* conn_;
  bool nominating_;
  bool controlling_;
  int max_sends_;
};

// The send callback reads remote_ at each transmission, so a replaced remote candidate takes
// effect for checks already outstanding. It captures `this`, which holds because connections
// cannot be copied.
Connection::Connection(IceAgent* agent, Port* port, const Candidate& local, const Candidate& remote)
    : agent_(agent), port_(port), local_(local), remote_(remote),
      requests_([this](const uint8_t* data, size_t len, StunRequest*) {
        agent_->SendStun(port_, remote_.address(), data, len);
      }) {
  requests_.SetMtuCheck(true);
}

// Although const, each call made while probing uses up one of the 20 attempts, so call it once per
// check. Attributes already longer than the probe size still get 2 bytes of padding.
size_t Connection::NextMtuPadding(size_t attribute_length) const {
  if (!mtu_probe_ || mtu_probe_count_++ > 19) return 0;
  return attribute_length <= kMtuProbeSize ? kMtuProbeSize - attribute_length : 2;
}

void Connection::OnMtuCheckResult(bool passed) {
  mtu_probe_ = !passed;
  if (SignalConnectCheckMtu) SignalConnectCheckMtu(this, passed);
}

Connection::~Connection() = default;

// The limit is exclusive: with a timeout of 2500 and the last packet at 1000, the pair is
// receiving at 3499 but not at 3500.
bool Connection::receiving(int64_t now_ms, int timeout_ms) const {
  int64_t last = last_received();
  return last >= 0 && now_ms - last < timeout_ms;
}

int64_t Connection::last_received() const {
  return std::max({last_ping_received_, last_data_received_, last_ping_response_received_});
}

uint64_t Connection::priority(bool controlling) const {
  // RFC 8445 6.1.2.3: G is the controlling agent's candidate priority.
  const uint64_t g = controlling ? local_.priority() : remote_.priority();
  // The two agents swap local and remote as well as roles, so both arrive at the same number and
  // order their pairs alike. The 64-bit type is needed for the shift by 32.
  const uint64_t d = controlling ? remote_.priority() : local_.priority();
  return (std::min(g, d) << 32) + 2 * std::max(g, d) + (g > d ? 1 : 0);
}

void Connection::Ping(int64_t now_ms, bool nominate) {
  auto msg = agent_->BuildCheck(*this, nominate);
  // Without a message nothing has been sent, so neither the ping time nor the state may change.
  if (!msg) return;
  last_ping_sent_ = now_ms;
  if (nominate) nominating_ = true;
  // A pair that has succeeded keeps its state while it is checked again.
  if (state_ != IceCandidatePairState::SUCCEEDED)
    state_ = IceCandidatePairState::IN_PROGRESS;
  requests_.Send(std::make_unique<ConnectionRequest>(
                     this, std::move(msg), nominate,
                     agent_->GetIceRole() == ICEROLE_CONTROLLING, agent_->config().max_check_sends),
                 now_ms);
}

// There is no test for writability here; choosing a usable pair is up to the caller.
int Connection::Send(const void* data, size_t len) {
  return port_->SendTo(data, len, remote_.address());
}

void Connection::OnRequestResponse(const StunMessage& response, bool nominating, int64_t sent_ms) {
  (void)response;
  const int64_t now = agent_->now_ms();
  last_ping_response_received_ = now;
  // Measured from the first transmission, so retransmissions lengthen it: first sent at 1000 and
  // answered at 1600 gives 600, even if it was repeated in between.
  rtt_ms_ = static_cast<int>(now - sent_ms);
  state_ = IceCandidatePairState::SUCCEEDED;
  writable_ = true;
  if (nominating) nominating_ = false;
  // Called last so that the agent sees the pair already writable and with its new round-trip time.
  agent_->OnCheckSucceeded(this, nominating);
}

void Connection::OnRequestErrorResponse(const StunMessage& response, bool was_controlling) {
  (void)response;
  agent_->OnCheckRoleConflict(this, was_controlling);
}

// Also reached for error responses other than a role conflict. writable_ is left as it is, so one
// lost check does not stop a working pair.
void Connection::OnRequestTimeout(bool nominating) {
  if (nominating) nominating_ = false;
  // A working pair keeps its state; consent expiry decides about it.
  if (state_ != IceCandidatePairState::SUCCEEDED) state_ = IceCandidatePairState::FAILED;
  agent_->OnCheckFailed(this, nominating);
}

std::string Connection::ToString() const {
  std::ostringstream os;
  os << "Conn[" << local_.address().ToString() << "->" << remote_.address().ToString() << ":"
     << remote_.type() << (writable_ ? ":W" : "") << (nominated_ ? ":N" : "") << "]";
  return os.str();
}

}  // namespace cricket
