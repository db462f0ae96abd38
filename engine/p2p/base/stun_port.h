#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/p2p/base/port.h"
#include "engine/p2p/base/stun_request.h"
#include "engine/p2p/base/stun_send_retry.h"
#include "engine/rtc_base/async_udp_socket.h"
#include "engine/rtc_base/thread.h"

namespace cricket {

// A Port on a real UDP socket: a host candidate, plus one server-reflexive
// candidate per STUN server that answers (RFC 8445 5.1.1.2). Created, used and
// destroyed on the network thread; every callback fires there.
class UDPPort : public Port {
 public:
  using CandidateCallback = std::function<void(UDPPort* port, const Candidate& candidate)>;
  using DoneCallback = std::function<void(UDPPort* port)>;
  using ReadPacketCallback = std::function<void(UDPPort* port, const char* data, size_t len,
                                                const rtc::SocketAddress& from,
                                                int64_t packet_time_us)>;

  // Null when the socket cannot be bound.
  static std::unique_ptr<UDPPort> Create(rtc::Thread* network_thread,
                                         const rtc::SocketAddress& bind_address,
                                         const std::string& ufrag, const std::string& pwd,
                                         int component = ICE_CANDIDATE_COMPONENT_DEFAULT);
  ~UDPPort() override;

  void set_stun_servers(const std::vector<rtc::SocketAddress>& servers) { servers_ = servers; }
  void SetCandidateReadyCallback(CandidateCallback cb) { candidate_ready_ = std::move(cb); }
  void SetGatheringDoneCallback(DoneCallback cb) { gathering_done_ = std::move(cb); }
  // Everything the port does not consume itself (its own STUN responses).
  void SetReadPacketCallback(ReadPacketCallback cb) { read_packet_ = std::move(cb); }
  void SetReadyToSendCallback(DoneCallback cb) { ready_to_send_ = std::move(cb); }

  // Announces the host candidate, then asks each STUN server.
  void PrepareAddress();

  const std::vector<Candidate>& Candidates() const override { return candidates_; }
  const rtc::SocketAddress& GetLocalAddress() const override { return local_; }
  int SendTo(const void* data, size_t size, const rtc::SocketAddress& addr) override;
  int GetError() override { return socket_->GetError(); }
  int component() const override { return component_; }

 private:
  friend class StunBindingRequest;
  UDPPort(rtc::Thread* thread, std::unique_ptr<rtc::AsyncUDPSocket> socket,
          const std::string& ufrag, const std::string& pwd, int component);
  void OnReadPacket(rtc::AsyncUDPSocket* socket, const char* data, size_t len,
                    const rtc::SocketAddress& from, int64_t packet_time_us);
  void OnStunBindingDone(const rtc::SocketAddress& server,
                         const std::optional<rtc::SocketAddress>& mapped);
  void AddCandidate(const Candidate& c);
  void ScheduleTimer();

  rtc::Thread* thread_;
  std::unique_ptr<rtc::AsyncUDPSocket> socket_;
  rtc::SocketAddress local_;
  std::string ufrag_;
  std::string pwd_;
  int component_;
  std::vector<rtc::SocketAddress> servers_;
  size_t pending_servers_ = 0;
  std::vector<Candidate> candidates_;
  StunRequestManager requests_;
  std::optional<int64_t> timer_at_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  CandidateCallback candidate_ready_;
  DoneCallback gathering_done_;
  ReadPacketCallback read_packet_;
  DoneCallback ready_to_send_;
  UdpSendRetry send_retry_;
};

}  // namespace cricket
