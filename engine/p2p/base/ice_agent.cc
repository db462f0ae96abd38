#include "engine/p2p/base/ice_agent.h"

#include <optional>

#include "engine/p2p/base/stun_qlv_check.h"

#include <algorithm>
#include <cerrno>

#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/logging.h"

namespace cricket {
namespace {

bool IsPending(const Connection* c) {
  return c->state() == IceCandidatePairState::FROZEN ||
         c->state() == IceCandidatePairState::WAITING ||
         c->state() == IceCandidatePairState::IN_PROGRESS;
}

}  // namespace

const char* IceTransportStateName(IceTransportState state) {
  switch (state) {
    case IceTransportState::kNew: return "new";
    case IceTransportState::kChecking: return "checking";
    case IceTransportState::kConnected: return "connected";
    case IceTransportState::kDisconnected: return "disconnected";
    case IceTransportState::kFailed: return "failed";
    case IceTransportState::kClosed: return "closed";
  }
  return "?";
}

IceAgent::IceAgent(const IceConfig& config, IceAgentObserver* observer)
    : config_(config), observer_(observer), tiebreaker_(rtc::CreateRandomId64()),
      random_(rtc::CreateRandomId64()) {
  if (config_.ice_lite) role_ = ICEROLE_CONTROLLED;
}

IceAgent::~IceAgent() = default;

void IceAgent::SetIceRole(IceRole role) {
  if (config_.ice_lite) role = ICEROLE_CONTROLLED;
  if (remote_lite_) role = ICEROLE_CONTROLLING;
  role_ = role;
}

void IceAgent::SetRemoteIceLite(bool lite) {
  remote_lite_ = lite;
  if (lite) SetIceRole(ICEROLE_CONTROLLING);
}

std::vector<Connection*> IceAgent::connections() const {
  std::vector<Connection*> out;
  for (auto& c : connections_) out.push_back(c.get());
  return out;
}

Connection* IceAgent::FindConnection(Port* port, const rtc::SocketAddress& remote) const {
  auto it = by_address_.find({port, remote});
  return it == by_address_.end() ? nullptr : it->second;
}

// --- candidates and pairs ---------------------------------------------------

void IceAgent::AddPort(Port* port, int64_t now_ms) {
  now_ms_ = now_ms;
  if (std::find(ports_.begin(), ports_.end(), port) != ports_.end()) return;
  ports_.push_back(port);
  PairWithPort(port);
  UpdateState();
}

void IceAgent::RemovePort(Port* port) {
  ports_.erase(std::remove(ports_.begin(), ports_.end(), port), ports_.end());
  triggered_.erase(std::remove_if(triggered_.begin(), triggered_.end(),
                                  [port](Connection* c) { return c->port() == port; }),
                   triggered_.end());
  for (auto it = by_address_.begin(); it != by_address_.end();) {
    if (it->first.first == port) {
      triggered_nominate_.erase(it->second);
      it = by_address_.erase(it);
    } else {
      ++it;
    }
  }
  if (selected_ && selected_->port() == port) selected_ = nullptr;
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [port](auto& c) { return c->port() == port; }),
                     connections_.end());
  UpdateSelected();
  UpdateState();
}

void IceAgent::AddRemoteCandidate(const Candidate& candidate, int64_t now_ms) {
  now_ms_ = now_ms;
  if (candidate.protocol() != UDP_PROTOCOL_NAME) return;
  for (Candidate& c : remote_candidates_) {
    if (c.address() == candidate.address() && c.component() == candidate.component()) {
      // A signalled candidate replaces the peer-reflexive one we learnt.
      if (c.is_prflx() && !candidate.is_prflx()) {
        c = candidate;
        for (auto& conn : connections_)
          if (conn->remote_candidate().address() == c.address()) conn->set_remote_candidate(c);
      }
      return;
    }
  }
  remote_candidates_.push_back(candidate);
  PairWithRemote(candidate);
  UpdateState();
}

Connection* IceAgent::CreateConnection(Port* port, const Candidate& local, const Candidate& remote) {
  if (Connection* existing = FindConnection(port, remote.address())) return existing;
  auto conn = std::make_unique<Connection>(this, port, local, remote);
  Connection* c = conn.get();
  // 6.1.2.6: the first pair of a foundation waits, later ones stay frozen.
  for (auto& other : connections_) {
    if (other->foundation() == c->foundation() &&
        other->state() != IceCandidatePairState::FAILED) {
      c->set_state(IceCandidatePairState::FROZEN);
      break;
    }
  }
  c->SignalConnectSessionCreated = [this](Connection*, const std::string& text) {
    observer_->OnConnectSessionCreated(text);
  };
  c->SignalConnectCheckMtu = [this](Connection*, bool passed) { observer_->OnConnectCheckMtu(passed); };
  connections_.push_back(std::move(conn));
  by_address_[{port, remote.address()}] = c;
  return c;
}

// Local candidates other than host ones share their base's socket, so pairs
// are formed on the host candidate only (RFC 8445 6.1.2.4 pruning).
void IceAgent::PairWithPort(Port* port) {
  for (const Candidate& local : port->Candidates()) {
    if (!local.is_local()) continue;
    for (const Candidate& remote : remote_candidates_) {
      if (remote.component() == local.component() &&
          remote.address().family() == local.address().family())
        CreateConnection(port, local, remote);
    }
  }
}

void IceAgent::PairWithRemote(const Candidate& remote) {
  for (Port* port : ports_) {
    for (const Candidate& local : port->Candidates()) {
      if (local.is_local() && remote.component() == local.component() &&
          remote.address().family() == local.address().family())
        CreateConnection(port, local, remote);
    }
  }
}

// --- receiving ----------------------------------------------------------------

void IceAgent::OnReadPacket(Port* port, const char* data, size_t len,
                            const rtc::SocketAddress& from, int64_t now_ms,
                            int64_t packet_time_us) {
  now_ms_ = now_ms;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data), len);
  if (!StunMessage::IsStunPacket(bytes)) {
    // Data is accepted only from the remote end of a known pair.
    Connection* conn = FindConnection(port, from);
    if (!conn) return;
    conn->ReceivedData(now_ms);
    observer_->OnReadPacket(conn, data, len, packet_time_us);
    UpdateState();
    return;
  }
  auto msg = StunMessage::Parse(bytes);
  // ICE peers always add FINGERPRINT (RFC 8445 7.1); it tells STUN from data.
  if (!msg || !StunMessage::ValidateFingerprint(bytes)) return;
  HandleStun(port, *msg, bytes, from);
  UpdateState();
}

void IceAgent::HandleStun(Port* port, const StunMessage& msg, std::span<const uint8_t> raw,
                          const rtc::SocketAddress& from) {
  (void)raw;
  if (msg.type() == STUN_BINDING_REQUEST) {
    HandleBindingRequest(port, msg, from);
    return;
  }
  if (msg.type() == STUN_BINDING_INDICATION) {
    if (Connection* conn = FindConnection(port, from)) conn->ReceivedPing(now_ms_);
    return;
  }
  if (msg.type() != STUN_BINDING_RESPONSE && msg.type() != STUN_BINDING_ERROR_RESPONSE) return;
  Connection* conn = FindConnection(port, from);
  if (!conn || !conn->requests().HasRequestId(msg.transaction_id())) return;
  // Responses are keyed with the password of the peer we checked (7.2.5.1).
  if (!remote_ || !msg.ValidateMessageIntegrity(remote_->pwd)) {
    RTC_LOG(LS_WARNING) << conn->ToString() << ": dropped a response with bad integrity";
    return;
  }
  // Only an answer to one of our own checks, from the peer and keyed with its password, may tell
  // of the server's session.
  std::optional<std::string> session_text;
  if (msg.type() == STUN_BINDING_RESPONSE) {
    if (const StunByteStringAttribute* text = msg.GetByteString(STUN_ATTR_QLV_STRING)) {
      session_text = text->GetString();
    }
  }
  conn->requests().CheckResponse(msg);
  if (session_text) NotifyConnectSessionCreated(port, *session_text);
}

void IceAgent::NotifyConnectSessionCreated(const Port* port, const std::string& text) {
  if (!connect_session_notified_.insert(port).second) return;
  std::vector<Connection*> of_port;
  for (auto& c : connections_) {
    if (c->port() == port) of_port.push_back(c.get());
  }
  for (Connection* c : of_port) {
    if (c->SignalConnectSessionCreated) c->SignalConnectSessionCreated(c, text);
  }
}

void IceAgent::HandleBindingRequest(Port* port, const StunMessage& msg,
                                    const rtc::SocketAddress& from) {
  const StunByteStringAttribute* username = msg.GetByteString(STUN_ATTR_USERNAME);
  if (!username || !msg.HasMessageIntegrity()) {
    SendErrorResponse(port, msg, from, STUN_ERROR_BAD_REQUEST, STUN_ERROR_REASON_BAD_REQUEST);
    return;
  }
  // USERNAME is "our-ufrag:their-ufrag" (RFC 8445 7.2.2).
  const std::string& name = username->string_view();
  const size_t colon = name.find(':');
  const std::string local_part = name.substr(0, colon);
  const std::string remote_part = colon == std::string::npos ? "" : name.substr(colon + 1);
  if (colon == std::string::npos || local_part != local_.ufrag ||
      (remote_ && !remote_->ufrag.empty() && remote_part != remote_->ufrag) ||
      !msg.ValidateMessageIntegrity(local_.pwd)) {
    RTC_LOG(LS_WARNING) << "Rejected a check from " << from.ToString() << " (credentials)";
    SendErrorResponse(port, msg, from, STUN_ERROR_UNAUTHORIZED, STUN_ERROR_REASON_UNAUTHORIZED);
    return;
  }
  std::vector<uint16_t> unknown = msg.GetNonComprehendedAttributes();
  if (!unknown.empty()) {
    SendErrorResponse(port, msg, from, STUN_ERROR_UNKNOWN_ATTRIBUTE,
                      STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE, unknown);
    return;
  }

  // RFC 8445 7.3.1.1 role conflicts.
  const StunUInt64Attribute* controlling = msg.GetUInt64(STUN_ATTR_ICE_CONTROLLING);
  const StunUInt64Attribute* controlled = msg.GetUInt64(STUN_ATTR_ICE_CONTROLLED);
  if (role_ == ICEROLE_CONTROLLING && controlling) {
    if (tiebreaker_ >= controlling->value()) {
      SendErrorResponse(port, msg, from, STUN_ERROR_ROLE_CONFLICT, STUN_ERROR_REASON_ROLE_CONFLICT);
      return;
    }
    SwitchRole(ICEROLE_CONTROLLED);
  } else if (role_ == ICEROLE_CONTROLLED && controlled) {
    if (config_.ice_lite || tiebreaker_ < controlled->value()) {
      SendErrorResponse(port, msg, from, STUN_ERROR_ROLE_CONFLICT, STUN_ERROR_REASON_ROLE_CONFLICT);
      return;
    }
    SwitchRole(ICEROLE_CONTROLLING);
  }

  SendBindingResponse(port, msg, from);

  // Find the pair, learning a peer-reflexive remote candidate (7.3.1.3).
  Connection* conn = FindConnection(port, from);
  if (!conn) {
    const Candidate* local = nullptr;
    for (const Candidate& c : port->Candidates())
      if (c.is_local() && c.address().family() == from.family()) local = &c;
    if (!local) return;
    Candidate remote;
    bool known = false;
    for (const Candidate& c : remote_candidates_)
      if (c.address() == from) remote = c, known = true;
    if (!known) {
      const StunUInt32Attribute* prio = msg.GetUInt32(STUN_ATTR_PRIORITY);
      remote = Candidate(local->component(), UDP_PROTOCOL_NAME, from, prio ? prio->value() : 0,
                         remote_part, remote_ ? remote_->pwd : "", PRFLX_PORT_TYPE, 0,
                         rtc::CreateRandomString(8));
      remote_candidates_.push_back(remote);
      RTC_LOG(LS_INFO) << "Learnt peer-reflexive candidate " << from.ToString();
    }
    conn = CreateConnection(port, *local, remote);
  }
  conn->ReceivedPing(now_ms_);

  const bool use_candidate = msg.GetByteString(STUN_ATTR_USE_CANDIDATE) != nullptr;
  if (config_.ice_lite) {
    // A lite agent cannot check the path itself; a valid check is its proof.
    conn->set_state(IceCandidatePairState::SUCCEEDED);
    conn->set_writable(true);
    if (use_candidate) {
      for (auto& c : connections_) c->set_nominated(c.get() == conn);
    }
    UpdateSelected();
    return;
  }
  if (use_candidate && role_ == ICEROLE_CONTROLLED) {
    conn->set_remote_nominated(true);
    // 7.3.1.5: nominated once a check of ours on it has succeeded too.
    if (conn->state() == IceCandidatePairState::SUCCEEDED && conn->writable()) {
      if (!conn->nominated()) {
        for (auto& c : connections_) c->set_nominated(c.get() == conn);
        UpdateSelected();
      }
      return;
    }
  }
  // 7.3.1.4 triggered check, unless the pair already works.
  if (conn->state() != IceCandidatePairState::SUCCEEDED || !conn->writable()) Trigger(conn);
}

void IceAgent::SendBindingResponse(Port* port, const StunMessage& request,
                                   const rtc::SocketAddress& from) {
  StunMessage response(STUN_BINDING_RESPONSE, request.transaction_id());
  response.AddAttribute(
      std::make_unique<StunXorAddressAttribute>(STUN_ATTR_XOR_MAPPED_ADDRESS, from));
  response.AddMessageIntegrity(local_.pwd);
  response.AddFingerprint();
  rtc::ByteBufferWriter buf;
  if (response.Write(&buf)) SendStun(port, from, buf.Data(), buf.Length());
}

void IceAgent::SendErrorResponse(Port* port, const StunMessage& request,
                                 const rtc::SocketAddress& from, int code, const char* reason,
                                 const std::vector<uint16_t>& unknown) {
  StunMessage response(STUN_BINDING_ERROR_RESPONSE, request.transaction_id());
  response.AddAttribute(std::make_unique<StunErrorCodeAttribute>(STUN_ATTR_ERROR_CODE, code, reason));
  if (!unknown.empty()) {
    auto list = std::make_unique<StunUInt16ListAttribute>(STUN_ATTR_UNKNOWN_ATTRIBUTES, 0);
    for (uint16_t t : unknown) list->AddType(t);
    response.AddAttribute(std::move(list));
  }
  // Only a request that proved our password gets an authenticated answer.
  if (code != STUN_ERROR_UNAUTHORIZED && code != STUN_ERROR_BAD_REQUEST)
    response.AddMessageIntegrity(local_.pwd);
  response.AddFingerprint();
  rtc::ByteBufferWriter buf;
  if (response.Write(&buf)) SendStun(port, from, buf.Data(), buf.Length());
}

void IceAgent::SendStun(Port* port, const rtc::SocketAddress& to, const uint8_t* data, size_t len) {
  if (port->SendTo(data, len, to) < 0) {
    RTC_LOG(LS_VERBOSE) << port->ToString() << ": STUN send to " << to.ToString()
                        << " failed, error " << port->GetError();
  }
}

// --- checks -------------------------------------------------------------------

std::unique_ptr<StunMessage> IceAgent::BuildCheck(const Connection& conn, bool nominate) const {
  if (!remote_) return nullptr;
  auto msg = std::make_unique<StunMessage>(STUN_BINDING_REQUEST);
  msg->AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME,
                                                              remote_->ufrag + ":" + local_.ufrag));
  AddQlvPlayAttributes(conn.remote_candidate(), msg.get());
  AddMtuPadding(conn.NextMtuPadding(msg->length()), msg.get());
  // 7.1.1: the priority a peer-reflexive candidate of ours would have.
  const uint32_t local_pref = (conn.local_candidate().priority() >> 8) & 0xFFFF;
  msg->AddAttribute(std::make_unique<StunUInt32Attribute>(
      STUN_ATTR_PRIORITY, ComputeCandidatePriority(ICE_TYPE_PREFERENCE_PRFLX, local_pref,
                                                   conn.local_candidate().component())));
  msg->AddAttribute(std::make_unique<StunUInt64Attribute>(
      role_ == ICEROLE_CONTROLLING ? STUN_ATTR_ICE_CONTROLLING : STUN_ATTR_ICE_CONTROLLED,
      tiebreaker_));
  if (nominate && role_ == ICEROLE_CONTROLLING)
    msg->AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USE_CANDIDATE));
  msg->AddMessageIntegrity(remote_->pwd);
  msg->AddFingerprint();
  return msg;
}

void IceAgent::Trigger(Connection* conn) {
  if (std::find(triggered_.begin(), triggered_.end(), conn) == triggered_.end())
    triggered_.push_back(conn);
}

void IceAgent::OnCheckSucceeded(Connection* conn, bool nominating) {
  if (first_success_ms_ < 0) first_success_ms_ = now_ms_;
  // 7.2.5.3.3: a success unfreezes the pairs of the same foundation.
  for (auto& c : connections_) {
    if (c->state() == IceCandidatePairState::FROZEN && c->foundation() == conn->foundation())
      c->set_state(IceCandidatePairState::WAITING);
  }
  conn->set_next_keepalive_ms(now_ms_ + NextConsentInterval());
  if (role_ == ICEROLE_CONTROLLING && nominating) {
    for (auto& c : connections_) c->set_nominated(c.get() == conn);
    RTC_LOG(LS_INFO) << "Nominated " << conn->ToString();
  } else if (role_ == ICEROLE_CONTROLLED && conn->remote_nominated() && !conn->nominated()) {
    for (auto& c : connections_) c->set_nominated(c.get() == conn);
  }
  UpdateSelected();
}

void IceAgent::OnCheckRoleConflict(Connection* conn, bool was_controlling) {
  // 7.2.5.1: take the role opposite to the one the failed check claimed.
  SwitchRole(was_controlling ? ICEROLE_CONTROLLED : ICEROLE_CONTROLLING);
  Trigger(conn);
}

void IceAgent::OnCheckFailed(Connection* conn, bool nominating) {
  (void)nominating;
  RTC_LOG(LS_VERBOSE) << conn->ToString() << ": check timed out";
  UpdateSelected();
}

void IceAgent::SwitchRole(IceRole role) {
  if (role == role_ || config_.ice_lite) return;
  RTC_LOG(LS_INFO) << "ICE role conflict: switching to "
                   << (role == ICEROLE_CONTROLLING ? "controlling" : "controlled");
  role_ = role;
  for (auto& c : connections_) {
    c->set_nominated(false);
    if (role_ == ICEROLE_CONTROLLING) c->set_remote_nominated(false);
  }
  first_success_ms_ = -1;
  observer_->OnRoleChanged(role_);
}

bool IceAgent::HasPendingChecks() const {
  if (!triggered_.empty()) return true;
  for (auto& c : connections_)
    if (c->state() == IceCandidatePairState::WAITING ||
        c->state() == IceCandidatePairState::FROZEN)
      return true;
  return false;
}

void IceAgent::SendNextCheck() {
  // Triggered checks first (7.2.5.4), then the best waiting pair (6.1.4.2),
  // then the most overdue consent check.
  while (!triggered_.empty()) {
    Connection* conn = triggered_.front();
    triggered_.pop_front();
    bool nominate = false;
    auto it = triggered_nominate_.find(conn);
    if (it != triggered_nominate_.end()) {
      nominate = it->second;
      triggered_nominate_.erase(it);
    }
    conn->Ping(now_ms_, nominate);
    return;
  }
  const bool controlling = role_ == ICEROLE_CONTROLLING;
  Connection* best = nullptr;
  for (auto& c : connections_) {
    if (c->state() == IceCandidatePairState::WAITING &&
        (!best || c->priority(controlling) > best->priority(controlling)))
      best = c.get();
  }
  if (!best) {
    // 6.1.4.2: with nothing waiting, the best frozen pair whose foundation
    // has no check in flight.
    for (auto& c : connections_) {
      if (c->state() != IceCandidatePairState::FROZEN) continue;
      bool busy = false;
      for (auto& o : connections_)
        if (o->state() == IceCandidatePairState::IN_PROGRESS && o->foundation() == c->foundation())
          busy = true;
      if (!busy && (!best || c->priority(controlling) > best->priority(controlling)))
        best = c.get();
    }
  }
  if (best) {
    best->Ping(now_ms_, false);
    return;
  }
  Connection* overdue = nullptr;
  for (auto& c : connections_) {
    if (c->writable() && c->next_keepalive_ms() >= 0 && c->next_keepalive_ms() <= now_ms_ &&
        c->requests().empty() &&
        (!overdue || c->next_keepalive_ms() < overdue->next_keepalive_ms()))
      overdue = c.get();
  }
  if (overdue) {
    overdue->set_next_keepalive_ms(now_ms_ + NextConsentInterval());
    overdue->Ping(now_ms_, false);
  }
}

int IceAgent::NextConsentInterval() {
  // RFC 7675 5.1: uniformly within +-20% of the interval.
  const uint32_t base = static_cast<uint32_t>(config_.consent_interval_ms);
  return static_cast<int>(random_.Rand(base * 8 / 10, base * 12 / 10));
}

void IceAgent::MaybeNominate() {
  if (role_ != ICEROLE_CONTROLLING || config_.ice_lite) return;
  for (auto& c : connections_)
    if (c->nominated() || c->nominating() || triggered_nominate_.count(c.get())) return;
  Connection* best = nullptr;
  for (auto& c : connections_) {
    if (c->writable() && (!best || c->priority(true) > best->priority(true))) best = c.get();
  }
  if (!best) return;
  bool better_pending = false;
  for (auto& c : connections_)
    if (IsPending(c.get()) && c->priority(true) > best->priority(true)) better_pending = true;
  if (better_pending && now_ms_ - first_success_ms_ < config_.nomination_delay_ms) return;
  // 8.1.1 regular nomination: a new check on the chosen pair with USE-CANDIDATE.
  triggered_nominate_[best] = true;
  Trigger(best);
}

void IceAgent::CheckConsent() {
  // RFC 7675 5.1: consent lapses when no check got a response for 30 s.
  for (auto& c : connections_) {
    if (!c->writable()) continue;
    int64_t last = config_.ice_lite ? c->last_ping_received() : c->last_ping_response_received();
    if (last >= 0 && now_ms_ - last >= config_.consent_timeout_ms) {
      RTC_LOG(LS_WARNING) << c->ToString() << ": consent expired";
      c->set_writable(false);
      c->set_nominated(false);
      c->set_state(IceCandidatePairState::FAILED);
      c->CancelChecks();
    }
  }
}

void IceAgent::OnTimer(int64_t now_ms) {
  now_ms_ = now_ms;
  // Callbacks may add connections; walk a snapshot.
  for (Connection* c : connections()) c->requests().OnTimer(now_ms);
  CheckConsent();
  MaybeNominate();
  if (!config_.ice_lite && remote_ && now_ms >= next_check_ms_) {
    SendNextCheck();
    next_check_ms_ = now_ms + config_.check_interval_ms;
  }
  UpdateSelected();
  UpdateState();
}

std::optional<int64_t> IceAgent::NextTimerMs() const {
  std::optional<int64_t> next;
  auto consider = [&next](int64_t t) {
    if (!next || t < *next) next = t;
  };
  // Deadlines where only a state may change count while still ahead.
  auto deadline = [&](int64_t t) {
    if (t > now_ms_) consider(t);
  };
  for (auto& c : connections_) {
    if (auto t = c->requests().NextTimerMs()) consider(*t);
    if (c->writable()) {
      int64_t last = config_.ice_lite ? c->last_ping_received() : c->last_ping_response_received();
      if (last >= 0) deadline(last + config_.consent_timeout_ms);
      if (!config_.ice_lite && c->next_keepalive_ms() >= 0 && c->requests().empty())
        consider(std::max(c->next_keepalive_ms(), next_check_ms_));
      if (c->last_received() >= 0) deadline(c->last_received() + config_.receiving_timeout_ms);
    }
  }
  if (!config_.ice_lite && remote_ && HasPendingChecks()) consider(next_check_ms_);
  if (!config_.ice_lite && role_ == ICEROLE_CONTROLLING && first_success_ms_ >= 0)
    deadline(first_success_ms_ + config_.nomination_delay_ms);
  return next;
}

// --- selection and state ------------------------------------------------------

void IceAgent::UpdateSelected() {
  const bool controlling = role_ == ICEROLE_CONTROLLING;
  Connection* best = nullptr;
  auto better = [&](Connection* a, Connection* b) {
    if (a->nominated() != b->nominated()) return a->nominated();
    return a->priority(controlling) > b->priority(controlling);
  };
  for (auto& c : connections_)
    if (c->writable() && (!best || better(c.get(), best))) best = c.get();
  if (best == selected_) return;
  selected_ = best;
  RTC_LOG(LS_INFO) << "Selected connection: " << (best ? best->ToString() : "none");
  observer_->OnSelectedConnectionChanged(best);
}

void IceAgent::UpdateState() {
  const bool writable = selected_ && selected_->writable();
  const bool receiving = selected_ && selected_->receiving(now_ms_, config_.receiving_timeout_ms);
  IceTransportState state;
  if (connections_.empty()) {
    state = started_ || state_ == IceTransportState::kFailed ? state_ : IceTransportState::kNew;
  } else if (writable) {
    state = receiving ? IceTransportState::kConnected : IceTransportState::kDisconnected;
  } else {
    bool pending = false;
    for (auto& c : connections_)
      if (IsPending(c.get()) || !c->requests().empty()) pending = true;
    if (!triggered_.empty()) pending = true;
    if (config_.ice_lite) {
      state = state_ == IceTransportState::kNew ? IceTransportState::kNew
                                                : IceTransportState::kFailed;
    } else {
      state = pending ? IceTransportState::kChecking : IceTransportState::kFailed;
    }
  }
  if (!connections_.empty()) started_ = true;
  if (writable != writable_) {
    writable_ = writable;
    observer_->OnWritableStateChanged(writable);
  }
  if (receiving != receiving_) {
    receiving_ = receiving;
    observer_->OnReceivingStateChanged(receiving);
  }
  if (state != state_) {
    RTC_LOG(LS_INFO) << "ICE state " << IceTransportStateName(state_) << " -> "
                     << IceTransportStateName(state);
    state_ = state;
    observer_->OnIceStateChanged(state);
  }
}

int IceAgent::SendPacket(const char* data, size_t len) {
  if (!selected_ || !selected_->writable()) {
    error_ = ENOTCONN;
    return -1;
  }
  int sent = selected_->Send(data, len);
  if (sent < 0) error_ = selected_->port()->GetError();
  return sent;
}

}  // namespace cricket
