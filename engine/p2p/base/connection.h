#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/p2p/base/candidate.h"
#include "engine/p2p/base/port.h"
#include "engine/p2p/base/stun_request.h"

namespace cricket {

class IceAgent;

// RFC 8445 6.1.2.6 candidate pair states.
enum class IceCandidatePairState {
  FROZEN,
  WAITING,
  IN_PROGRESS,
  SUCCEEDED,
  FAILED,
};

// A candidate pair: a local candidate on a Port and a remote candidate, with
// its connectivity-check state and outstanding checks. Owned by the IceAgent,
// on the agent's thread.
class Connection {
 public:
  Connection(IceAgent* agent, Port* port, const Candidate& local, const Candidate& remote);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Port* port() const { return port_; }
  const Candidate& local_candidate() const { return local_; }
  const Candidate& remote_candidate() const { return remote_; }
  void set_remote_candidate(const Candidate& c) { remote_ = c; }

  IceCandidatePairState state() const { return state_; }
  void set_state(IceCandidatePairState s) { state_ = s; }
  // A check on this pair has succeeded and consent has not expired.
  bool writable() const { return writable_; }
  void set_writable(bool w) { writable_ = w; }
  bool receiving(int64_t now_ms, int timeout_ms) const;
  // Nominated: ICE selected this pair (RFC 8445 8.1.1).
  bool nominated() const { return nominated_; }
  void set_nominated(bool n) { nominated_ = n; }
  // The controlling peer asked for this pair with USE-CANDIDATE.
  bool remote_nominated() const { return remote_nominated_; }
  void set_remote_nominated(bool n) { remote_nominated_ = n; }

  // Pairs with equal foundations are checked one at a time (6.1.2.6).
  std::string foundation() const { return local_.foundation() + "/" + remote_.foundation(); }
  // RFC 8445 6.1.2.3 pair priority for the given role of ours.
  uint64_t priority(bool controlling) const;

  int rtt_ms() const { return rtt_ms_; }
  int64_t last_ping_sent() const { return last_ping_sent_; }
  int64_t last_ping_received() const { return last_ping_received_; }
  int64_t last_ping_response_received() const { return last_ping_response_received_; }
  int64_t last_data_received() const { return last_data_received_; }
  int64_t last_received() const;
  int64_t next_keepalive_ms() const { return next_keepalive_ms_; }
  void set_next_keepalive_ms(int64_t t) { next_keepalive_ms_ = t; }

  void ReceivedPing(int64_t now_ms) { last_ping_received_ = now_ms; }
  void ReceivedData(int64_t now_ms) { last_data_received_ = now_ms; }

  // Sends a binding request now; `nominate` adds USE-CANDIDATE.
  void Ping(int64_t now_ms, bool nominate);
  bool nominating() const { return nominating_; }
  // Drops every outstanding check.
  void CancelChecks() {
    requests_.Clear();
    nominating_ = false;
  }
  // Sends application data to the remote candidate.
  int Send(const void* data, size_t len);

  StunRequestManager& requests() { return requests_; }

  // MTU probe: the first 20 checks are padded past 1200 bytes until a response decides.
  // Fires on the agent's thread with the verdict.
  std::function<void(Connection*, bool passed)> SignalConnectCheckMtu;
  // The media server's connect-session text, once per port (see IceAgent).
  std::function<void(Connection*, const std::string& text)> SignalConnectSessionCreated;
  bool mtu_probe() const { return mtu_probe_; }
  // Padding length for the next check whose attributes are `attribute_length` bytes long, or 0.
  size_t NextMtuPadding(size_t attribute_length) const;
  void OnMtuCheckResult(bool passed);
  std::string ToString() const;

 private:
  friend class ConnectionRequest;
  void OnRequestResponse(const StunMessage& response, bool nominating, int64_t sent_ms);
  void OnRequestErrorResponse(const StunMessage& response, bool was_controlling);
  void OnRequestTimeout(bool nominating);

  IceAgent* agent_;
  Port* port_;
  Candidate local_;
  Candidate remote_;
  IceCandidatePairState state_ = IceCandidatePairState::WAITING;
  bool writable_ = false;
  bool nominated_ = false;
  bool remote_nominated_ = false;
  bool nominating_ = false;
  int rtt_ms_ = -1;
  int64_t last_ping_sent_ = -1;
  int64_t last_ping_received_ = -1;
  int64_t last_ping_response_received_ = -1;
  int64_t last_data_received_ = -1;
  int64_t next_keepalive_ms_ = -1;
  StunRequestManager requests_;
  bool mtu_probe_ = true;
  mutable int mtu_probe_count_ = 0;
};

}  // namespace cricket
