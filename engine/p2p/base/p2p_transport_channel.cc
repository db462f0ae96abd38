/*
 * Runs ICE for one component over UDP ports. Packets from a port go into agent_, which reports
 * data and state changes back through the observer overrides at the end, and those call the layer
 * above. Inputs that can move the agent's next deadline are followed by ScheduleTimer, which
 * drives the agent between events. Set local parameters and STUN servers before gathering, since
 * ports receive them as they are created.
 */
#include "engine/p2p/base/p2p_transport_channel.h"

#include <cerrno>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/network.h"
#include "engine/rtc_base/time_utils.h"

namespace cricket {

P2PTransportChannel::P2PTransportChannel(const std::string& transport_name, int component,
                                         rtc::Thread* network_thread, const IceConfig& config)
    : transport_name_(transport_name), component_(component), network_thread_(network_thread),
      agent_(config, this) {
  RTC_CHECK(network_thread_->IsCurrent());
}

P2PTransportChannel::~P2PTransportChannel() {
  RTC_CHECK(network_thread_->IsCurrent());
  *alive_ = false;
  // ports_ go before agent_, and the agent does not touch them on the way out.
}

void P2PTransportChannel::SetIceParameters(const IceParameters& params) {
  local_params_ = params;
  agent_.SetLocalParameters(params);
}

void P2PTransportChannel::SetRemoteIceParameters(const IceParameters& params) {
  agent_.SetRemoteParameters(params);
  ScheduleTimer();
}

void P2PTransportChannel::MaybeStartGathering(const std::vector<rtc::SocketAddress>& addresses) {
  // The flag is shared with StartGatheringOn: the first call of either wins, and later ones are
  // ignored even with other addresses.
  if (gathering_started_) return;
  gathering_started_ = true;
  std::vector<rtc::SocketAddress> binds = addresses;
  if (binds.empty()) {
    for (const rtc::IPAddress& ip : rtc::GetInterfaceAddresses(false, true))
      binds.emplace_back(ip, 0);
  }
  for (const rtc::SocketAddress& bind : binds) {
    auto port = UDPPort::Create(network_thread_, bind, local_params_.ufrag, local_params_.pwd,
                                component_);
    // An address that cannot be opened is skipped; if none opens, gathering is still reported as
    // done below.
    if (!port) continue;
    UDPPort* p = port.get();
    p->set_stun_servers(stun_servers_);
    p->SetReadPacketCallback(
        [this](UDPPort* port, const char* data, size_t len, const rtc::SocketAddress& from,
               int64_t t) { OnPortReadPacket(port, data, len, from, t); });
    p->SetReadyToSendCallback([this](UDPPort* port) {
      // Ready signals from ports other than the selected connection's are dropped.
      if (selected_connection() && selected_connection()->port() == port) NotifyReadyToSend();
    });
    p->SetCandidateReadyCallback([this](UDPPort*, const Candidate& c) {
      Candidate copy = c;
      copy.set_transport_name(transport_name_);
      local_candidates_.push_back(copy);
      if (candidate_gathered_) candidate_gathered_(this, copy);
    });
    p->SetGatheringDoneCallback([this](UDPPort*) {
      if (pending_ports_ > 0 && --pending_ports_ == 0 && gathering_done_cb_)
        gathering_done_cb_(this);
    });
    ports_.push_back(std::move(port));
    ++pending_ports_;
  }
  // Announce after all ports exist, so that "done" comes once.
  ++pending_ports_;
  for (size_t i = 0; i < ports_.size(); ++i) {
    ports_[i]->PrepareAddress();
    agent_.AddPort(ports_[i].get(), rtc::TimeMillis());
  }
  // Releases the extra count held during the loop. With two ports that finish inside
  // PrepareAddress the count goes 3, 2, 1, and only this step reaches 0.
  if (--pending_ports_ == 0 && gathering_done_cb_) gathering_done_cb_(this);
  ScheduleTimer();
}

// Takes the port's present candidates as the full set: pending_ports_ stays 0, so gathering_done()
// is true once the flag is set.
void P2PTransportChannel::StartGatheringOn(Port* port) {
  if (gathering_started_) return;
  gathering_started_ = true;
  for (const Candidate& c : port->Candidates()) {
    Candidate copy = c;
    copy.set_transport_name(transport_name_);
    local_candidates_.push_back(copy);
    if (candidate_gathered_) candidate_gathered_(this, copy);
  }
  agent_.AddPort(port, rtc::TimeMillis());
  if (gathering_done_cb_) gathering_done_cb_(this);
  ScheduleTimer();
}

void P2PTransportChannel::OnExternalPortPacket(Port* port, const char* data, size_t len,
                                               const rtc::SocketAddress& from, int64_t packet_time_us) {
  agent_.OnReadPacket(port, data, len, from, rtc::TimeMillis(), packet_time_us);
  ScheduleTimer();
}

void P2PTransportChannel::AddRemoteCandidate(const Candidate& candidate) {
  if (candidate.component() != component_) return;
  agent_.AddRemoteCandidate(candidate, rtc::TimeMillis());
  ScheduleTimer();
}

int P2PTransportChannel::SendPacket(const char* data, size_t len, int flags) {
  (void)flags;
  int sent = agent_.SendPacket(data, len);
  // Success does not clear error_, so read GetError() only after a negative result.
  if (sent < 0) error_ = agent_.GetError();
  return sent;
}

void P2PTransportChannel::OnPortReadPacket(UDPPort* port, const char* data, size_t len,
                                           const rtc::SocketAddress& from,
                                           int64_t packet_time_us) {
  agent_.OnReadPacket(port, data, len, from, rtc::TimeMillis(), packet_time_us);
  ScheduleTimer();
}

void P2PTransportChannel::ScheduleTimer() {
  auto t = agent_.NextTimerMs();
  // Posted tasks are not cancelled, so only an earlier deadline needs a new one. With a task due
  // at 1000, a deadline of 1050 returns here and is picked up when that task reschedules; 950
  // posts a second task.
  if (!t || (timer_at_ && *timer_at_ <= *t)) return;
  timer_at_ = *t;
  // A task can outlive the channel, so it tests this before touching any member.
  std::weak_ptr<bool> alive = alive_;
  const int64_t at = *t;
  network_thread_->PostDelayedTask(
      [this, alive, at] {
        auto a = alive.lock();
        if (!a || !*a) return;
        // A task overtaken by an earlier one may find another time here and must leave it, as it
        // belongs to a task still pending.
        if (timer_at_ == at) timer_at_.reset();
        agent_.OnTimer(rtc::TimeMillis());
        ScheduleTimer();
      },
      std::max<int64_t>(0, at - rtc::TimeMillis()));
}

void P2PTransportChannel::OnIceStateChanged(IceTransportState state) {
  if (state_cb_) state_cb_(this, state);
}
// The flag is not passed on: listeners get the transport and can ask writable(), which reads the
// agent.
void P2PTransportChannel::OnWritableStateChanged(bool) { NotifyWritableState(); }
void P2PTransportChannel::OnReceivingStateChanged(bool) { NotifyReceivingState(); }
void P2PTransportChannel::OnSelectedConnectionChanged(Connection*) {
  if (selected_cb_) selected_cb_(this);
}
void P2PTransportChannel::OnReadPacket(Connection*, const char* data, size_t len,
                                       int64_t packet_time_us) {
  NotifyPacketReceived(data, len, packet_time_us, 0);
}

}  // namespace cricket
