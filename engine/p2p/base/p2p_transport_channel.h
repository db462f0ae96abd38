#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/p2p/base/candidate.h"
#include "engine/p2p/base/ice_agent.h"
#include "engine/p2p/base/packet_transport_internal.h"
#include "engine/p2p/base/stun_port.h"
#include "engine/rtc_base/socket_address.h"
#include "engine/rtc_base/thread.h"

namespace cricket {

// One ICE component on real UDP sockets: it gathers candidates on local
// addresses (and through STUN servers), runs an IceAgent on them, and offers
// the selected pair as a packet transport to DTLS above it.
//
// Lives on the network thread: construct, call and destroy it there. Every
// callback (candidates, state, packets) fires on that thread.
class P2PTransportChannel : public rtc::PacketTransportInternal, private IceAgentObserver {
 public:
  using CandidateCallback = std::function<void(P2PTransportChannel*, const Candidate&)>;
  using ChannelCallback = std::function<void(P2PTransportChannel*)>;
  using StateCallback = std::function<void(P2PTransportChannel*, IceTransportState)>;

  P2PTransportChannel(const std::string& transport_name, int component,
                      rtc::Thread* network_thread, const IceConfig& config = IceConfig());
  ~P2PTransportChannel() override;

  void SetIceRole(IceRole role) { agent_.SetIceRole(role); }
  IceRole GetIceRole() const { return agent_.GetIceRole(); }
  void SetIceTiebreaker(uint64_t tiebreaker) { agent_.SetIceTiebreaker(tiebreaker); }
  void SetIceParameters(const IceParameters& params);
  void SetRemoteIceParameters(const IceParameters& params);
  void SetRemoteIceLite(bool lite) { agent_.SetRemoteIceLite(lite); }
  void SetStunServers(const std::vector<rtc::SocketAddress>& servers) { stun_servers_ = servers; }

  // Opens a UDP socket on each address (port 0: any) and gathers on it. With
  // no addresses, uses the host's interfaces.
  void MaybeStartGathering(const std::vector<rtc::SocketAddress>& local_addresses = {});
  // Gathers on a port this channel does not own (one socket shared by many channels, told apart by
  // their owner), in place of MaybeStartGathering. The port must outlive the channel; whoever reads
  // its socket hands this channel its packets through OnExternalPortPacket.
  void StartGatheringOn(Port* port);
  void OnExternalPortPacket(Port* port, const char* data, size_t len, const rtc::SocketAddress& from,
                            int64_t packet_time_us);
  void AddRemoteCandidate(const Candidate& candidate);
  const std::vector<Candidate>& local_candidates() const { return local_candidates_; }
  bool gathering_done() const { return gathering_started_ && pending_ports_ == 0; }

  void SetCandidateGatheredCallback(CandidateCallback cb) { candidate_gathered_ = std::move(cb); }
  void SetGatheringDoneCallback(ChannelCallback cb) { gathering_done_cb_ = std::move(cb); }
  void SetIceStateCallback(StateCallback cb) { state_cb_ = std::move(cb); }
  void SetSelectedConnectionCallback(ChannelCallback cb) { selected_cb_ = std::move(cb); }
  // Network thread: the connect-session text of the media server, and MTU probe verdicts.
  std::function<void(const std::string& text)> SignalConnectSessionCreated;
  std::function<void(bool passed)> SignalConnectCheckMtu;

  IceTransportState GetState() const { return agent_.state(); }
  Connection* selected_connection() const { return agent_.selected_connection(); }
  int component() const { return component_; }
  const IceAgent& agent() const { return agent_; }

  // rtc::PacketTransportInternal
  const std::string& transport_name() const override { return transport_name_; }
  bool writable() const override { return agent_.writable(); }
  bool receiving() const override { return agent_.receiving(); }
  int SendPacket(const char* data, size_t len, int flags) override;
  int GetError() override { return error_; }

 private:
  // IceAgentObserver
  void OnIceStateChanged(IceTransportState state) override;
  void OnWritableStateChanged(bool writable) override;
  void OnReceivingStateChanged(bool receiving) override;
  void OnSelectedConnectionChanged(Connection* connection) override;
  void OnConnectSessionCreated(const std::string& text) override {
    if (SignalConnectSessionCreated) SignalConnectSessionCreated(text);
  }
  void OnConnectCheckMtu(bool passed) override {
    if (SignalConnectCheckMtu) SignalConnectCheckMtu(passed);
  }
  void OnReadPacket(Connection* connection, const char* data, size_t len,
                    int64_t packet_time_us) override;

  void OnPortReadPacket(UDPPort* port, const char* data, size_t len,
                        const rtc::SocketAddress& from, int64_t packet_time_us);
  void ScheduleTimer();

  std::string transport_name_;
  int component_;
  rtc::Thread* network_thread_;
  IceAgent agent_;
  IceParameters local_params_;
  std::vector<rtc::SocketAddress> stun_servers_;
  std::vector<std::unique_ptr<UDPPort>> ports_;
  std::vector<Candidate> local_candidates_;
  bool gathering_started_ = false;
  size_t pending_ports_ = 0;
  int error_ = 0;
  std::optional<int64_t> timer_at_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  CandidateCallback candidate_gathered_;
  ChannelCallback gathering_done_cb_;
  StateCallback state_cb_;
  ChannelCallback selected_cb_;
};

}  // namespace cricket
