/*
 * Joins an ICE agent to a real UDP socket and offers the pair to DTLS as a packet transport. One
 * object plays three parts: the transport DTLS calls, the port through which the agent sends, and
 * the observer that turns agent events into transport notifications. Incoming datagrams go from
 * the reader thread to the agent by a posted task, and outgoing ones go through the agent back to
 * SendTo. The agent has no clock of its own, so Start and each handled datagram rearm its timer.
 */
#pragma once

// ICE on one loopback UDP socket, as the packet transport under DTLS, for talking to real peers. The
// agent is the engine's; the socket is read by a helper thread that posts every datagram to the network
// thread. Lives on the network thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/p2p/base/candidate.h"
#include "engine/p2p/base/ice_agent.h"
#include "engine/p2p/base/packet_transport_internal.h"
#include "engine/p2p/base/port.h"
#include "engine/rtc_base/thread.h"
#include "engine/rtc_base/time_utils.h"

namespace dtls_interop {

class UdpIceTransport : public rtc::PacketTransportInternal,
                        public cricket::Port,
                        public cricket::IceAgentObserver {
 public:
  UdpIceTransport(rtc::Thread* net, cricket::IceRole role, cricket::IceParameters local)
      : net_(net), agent_(cricket::IceConfig{}, this) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    // The bind left the port at zero, so the kernel chose one; it is read back here because the
    // candidate below has to advertise it.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    address_ = rtc::SocketAddress(rtc::IPAddress(ntohl(a.sin_addr.s_addr)), ntohs(a.sin_port));
    candidates_.emplace_back(1, cricket::UDP_PROTOCOL_NAME, address_,
                             cricket::ComputeCandidatePriority(cricket::ICE_TYPE_PREFERENCE_HOST,
                                                               cricket::LocalPreference(address_.ipaddr()), 1),
                             local.ufrag, local.pwd, cricket::LOCAL_PORT_TYPE, 0,
                             cricket::ComputeFoundation(cricket::LOCAL_PORT_TYPE, "udp", "", address_));
    agent_.SetIceRole(role);
    agent_.SetLocalParameters(local);
    // Started last, once the socket is bound and the agent has its role and credentials.
    reader_ = std::thread([this] { ReadLoop(); });
  }
  ~UdpIceTransport() override {
    stop_ = true;
    // The join comes before close so that the reader never polls a closed descriptor. It waits for
    // about one poll timeout at most when the socket is quiet.
    reader_.join();
    close(fd_);
    *alive_ = false;
  }

  // Needs the peer's credentials, address and candidate priority, which the caller gets by its own
  // signalling. The final Schedule sets the timer chain going.
  void Start(const cricket::IceParameters& remote, const rtc::SocketAddress& remote_address,
             uint32_t remote_priority) {
    agent_.SetRemoteParameters(remote);
    int64_t now = rtc::TimeMillis();
    agent_.AddPort(this, now);
    cricket::Candidate c(1, cricket::UDP_PROTOCOL_NAME, remote_address, remote_priority, remote.ufrag,
                         remote.pwd, cricket::LOCAL_PORT_TYPE, 0, "remote1");
    agent_.AddRemoteCandidate(c, now);
    Schedule();
  }
  cricket::IceAgent& agent() { return agent_; }

  // rtc::PacketTransportInternal
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return agent_.writable(); }
  bool receiving() const override { return agent_.receiving(); }
  int SendPacket(const char* data, size_t len, int) override { return agent_.SendPacket(data, len); }
  int GetError() override { return agent_.GetError(); }

  // cricket::Port
  const std::vector<cricket::Candidate>& Candidates() const override { return candidates_; }
  const rtc::SocketAddress& GetLocalAddress() const override { return address_; }
  int SendTo(const void* data, size_t size, const rtc::SocketAddress& to) override {
    sockaddr_storage ss{};
    socklen_t len = to.ToSockAddrStorage(&ss);
    return static_cast<int>(sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&ss), len));
  }
  // cricket::IceAgentObserver
  void OnWritableStateChanged(bool) override { NotifyWritableState(); }
  void OnReceivingStateChanged(bool) override { NotifyReceivingState(); }
  void OnReadPacket(cricket::Connection*, const char* data, size_t len, int64_t t) override {
    NotifyPacketReceived(data, len, t, 0);
  }

 private:
  void ReadLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit is how soon a raised stop_ gets noticed on a silent socket.
      if (poll(&p, 1, 20) <= 0) continue;
      sockaddr_storage from{};
      socklen_t len = sizeof(from);
      char buf[2048];
      ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      auto addr = rtc::SocketAddress::FromSockAddr(from);
      if (!addr) continue;
      std::string bytes(buf, static_cast<size_t>(n));
      std::weak_ptr<bool> alive = alive_;
      // The bytes are copied into the task because buf is reused by the next round of the loop.
      // The weak pointer lets a task that runs after destruction return before it touches `this`.
      net_->PostTask([this, alive, bytes = std::move(bytes), a = *addr] {
        if (!alive.lock() || !*alive.lock()) return;
        agent_.OnReadPacket(this, bytes.data(), bytes.size(), a, rtc::TimeMillis(), rtc::TimeMicros());
        // A packet can change when the agent next wants to run, so the timer is set again.
        Schedule();
      });
    }
  }

  // One pending timer task: a newer schedule retires the older one.
  void Schedule() {
    auto next = agent_.NextTimerMs();
    // With no deadline the chain stops here, until a packet starts it again.
    if (!next) return;
    std::weak_ptr<bool> alive = alive_;
    uint64_t generation = ++timer_generation_;
    // An overdue deadline runs at once: due at 1000 with the clock at 1030 gives 0, not -30.
    int64_t delay = std::max<int64_t>(0, *next - rtc::TimeMillis());
    net_->PostDelayedTask(
        [this, alive, generation] {
          // If task 4 is waiting when a packet schedules task 5, task 4 finds the counter at 5 and
          // does nothing, so two timer chains never run side by side.
          if (!alive.lock() || !*alive.lock() || generation != timer_generation_) return;
          auto t = agent_.NextTimerMs();
          // The deadline is asked for again because it may have moved while the task waited.
          if (t && *t <= rtc::TimeMillis()) agent_.OnTimer(rtc::TimeMillis());
          Schedule();
        },
        delay);
  }

  rtc::Thread* net_;
  cricket::IceAgent agent_;
  int fd_ = -1;
  rtc::SocketAddress address_;
  std::vector<cricket::Candidate> candidates_;
  std::string name_ = "udp-ice";
  std::atomic<bool> stop_{false};
  uint64_t timer_generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::thread reader_;
};

}  // namespace dtls_interop
