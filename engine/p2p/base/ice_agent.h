#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/p2p/base/candidate.h"
#include "engine/p2p/base/connection.h"
#include "engine/p2p/base/port.h"
#include "engine/p2p/base/stun_message.h"
#include "engine/rtc_base/random.h"

namespace cricket {

enum IceRole { ICEROLE_CONTROLLING = 0, ICEROLE_CONTROLLED, ICEROLE_UNKNOWN };

enum class IceTransportState {
  kNew,
  kChecking,
  kConnected,
  kDisconnected,  // the selected pair stopped receiving
  kFailed,        // no pair works, or consent expired
  kClosed,
};

const char* IceTransportStateName(IceTransportState state);

// ICE credentials (RFC 8445 5.3). `pwd` is secret: never logged.
struct IceParameters {
  std::string ufrag;
  std::string pwd;
};

struct IceConfig {
  // RFC 8445 14.2 pacing of ordinary and triggered checks.
  int check_interval_ms = 50;
  // Consent checks on working pairs (RFC 7675: 5 s, randomised by +-20%).
  int consent_interval_ms = 5000;
  // Consent expires when no check on the pair got a response for this long.
  int consent_timeout_ms = 30000;
  // A pair stops "receiving" after this long without any packet; above the
  // longest consent interval, so that an idle pair does not flap.
  int receiving_timeout_ms = 7000;
  // The controlling agent nominates at the latest this long after its first
  // successful check, even while better pairs are still being checked.
  int nomination_delay_ms = 500;
  // Sends per connectivity check before the pair fails.
  int max_check_sends = 7;
  // ICE-lite (RFC 8445 2.5): answer checks, never send them; always controlled.
  bool ice_lite = false;
};

// What the agent reports. Calls come from inside IceAgent's methods, on the
// agent's thread; they may call SendPacket but must not destroy the agent.
class IceAgentObserver {
 public:
  virtual ~IceAgentObserver() = default;
  virtual void OnIceStateChanged(IceTransportState state) { (void)state; }
  virtual void OnWritableStateChanged(bool writable) { (void)writable; }
  virtual void OnReceivingStateChanged(bool receiving) { (void)receiving; }
  virtual void OnSelectedConnectionChanged(Connection* connection) { (void)connection; }
  virtual void OnRoleChanged(IceRole role) { (void)role; }
  // A binding success response carried the connect-session text (first time per port).
  virtual void OnConnectSessionCreated(const std::string& text) { (void)text; }
  // A connection's MTU probe decided.
  virtual void OnConnectCheckMtu(bool passed) { (void)passed; }
  // Non-STUN bytes from the remote end of a known pair.
  virtual void OnReadPacket(Connection* connection, const char* data, size_t len,
                            int64_t packet_time_us) {
    (void)connection, (void)data, (void)len, (void)packet_time_us;
  }
};

// The ICE agent of one component (RFC 8445, full or lite). A protocol core:
// it owns no socket or clock. Packets come in through OnReadPacket, time
// through the `now_ms` arguments and OnTimer, and it sends through the Ports
// it was given. Call OnTimer at NextTimerMs(). Not thread-safe.
class IceAgent {
 public:
  IceAgent(const IceConfig& config, IceAgentObserver* observer);
  ~IceAgent();
  IceAgent(const IceAgent&) = delete;
  IceAgent& operator=(const IceAgent&) = delete;

  void SetIceRole(IceRole role);
  IceRole GetIceRole() const { return role_; }
  void SetIceTiebreaker(uint64_t tiebreaker) { tiebreaker_ = tiebreaker; }
  uint64_t tiebreaker() const { return tiebreaker_; }
  void SetLocalParameters(const IceParameters& params) { local_ = params; }
  void SetRemoteParameters(const IceParameters& params) { remote_ = params; }
  const IceParameters& local_parameters() const { return local_; }
  const std::optional<IceParameters>& remote_parameters() const { return remote_; }
  // A lite peer makes us the controlling agent (RFC 8445 6.1.1).
  void SetRemoteIceLite(bool lite);
  const IceConfig& config() const { return config_; }

  // The port's candidates become local candidates; the agent does not own it.
  void AddPort(Port* port, int64_t now_ms);
  void RemovePort(Port* port);
  void AddRemoteCandidate(const Candidate& candidate, int64_t now_ms);
  const std::vector<Candidate>& remote_candidates() const { return remote_candidates_; }

  // Feeds a datagram that `port` received from `from`.
  void OnReadPacket(Port* port, const char* data, size_t len, const rtc::SocketAddress& from,
                    int64_t now_ms, int64_t packet_time_us = -1);
  void OnTimer(int64_t now_ms);
  // When OnTimer next has work, or nullopt.
  std::optional<int64_t> NextTimerMs() const;

  // Sends application data on the selected pair; -1 when there is none.
  int SendPacket(const char* data, size_t len);
  int GetError() const { return error_; }

  Connection* selected_connection() const { return selected_; }
  IceTransportState state() const { return state_; }
  bool writable() const { return writable_; }
  bool receiving() const { return receiving_; }
  std::vector<Connection*> connections() const;
  Connection* FindConnection(Port* port, const rtc::SocketAddress& remote) const;

  // Used by Connection.
  int64_t now_ms() const { return now_ms_; }
  std::unique_ptr<StunMessage> BuildCheck(const Connection& conn, bool nominate) const;
  void OnCheckSucceeded(Connection* conn, bool nominating);
  void OnCheckRoleConflict(Connection* conn, bool was_controlling);
  void OnCheckFailed(Connection* conn, bool nominating);
  void SendStun(Port* port, const rtc::SocketAddress& to, const uint8_t* data, size_t len);

 private:
  void NotifyConnectSessionCreated(const Port* port, const std::string& text);
  void HandleStun(Port* port, const StunMessage& msg, std::span<const uint8_t> raw,
                  const rtc::SocketAddress& from);
  void HandleBindingRequest(Port* port, const StunMessage& msg, const rtc::SocketAddress& from);
  void SendBindingResponse(Port* port, const StunMessage& request, const rtc::SocketAddress& from);
  void SendErrorResponse(Port* port, const StunMessage& request, const rtc::SocketAddress& from,
                         int code, const char* reason,
                         const std::vector<uint16_t>& unknown = {});
  void SwitchRole(IceRole role);
  Connection* CreateConnection(Port* port, const Candidate& local, const Candidate& remote);
  void PairWithPort(Port* port);
  void PairWithRemote(const Candidate& remote);
  void Trigger(Connection* conn);
  void SendNextCheck();
  void MaybeNominate();
  void CheckConsent();
  void UpdateSelected();
  void UpdateState();
  bool HasPendingChecks() const;
  int NextConsentInterval();

  IceConfig config_;
  IceAgentObserver* observer_;
  IceRole role_ = ICEROLE_CONTROLLING;
  uint64_t tiebreaker_;
  IceParameters local_;
  std::optional<IceParameters> remote_;
  bool remote_lite_ = false;

  std::vector<Port*> ports_;
  std::vector<Candidate> remote_candidates_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::set<const Port*> connect_session_notified_;
  std::map<std::pair<Port*, rtc::SocketAddress>, Connection*> by_address_;
  std::deque<Connection*> triggered_;
  // Triggered checks that must carry USE-CANDIDATE once they are sent.
  std::map<Connection*, bool> triggered_nominate_;

  Connection* selected_ = nullptr;
  IceTransportState state_ = IceTransportState::kNew;
  bool writable_ = false;
  bool receiving_ = false;
  int64_t now_ms_ = 0;
  int64_t next_check_ms_ = 0;
  int64_t first_success_ms_ = -1;
  bool started_ = false;
  int error_ = 0;
  webrtc::Random random_;
};

}  // namespace cricket
