/*
 * Simulates a datagram network and its clock on one thread, so that runs of ICE agents are
 * repeatable. An agent sends through its FakePort, which passes the datagram to
 * VirtualNetwork::Send; there it is dropped or queued with an arrival time. RunUntil later hands
 * it to the agent attached to the destination address, and it is also the one place where the
 * clock moves and timers fire. Ports and agents are held by raw pointer and must stay alive while
 * the network runs.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "engine/p2p/base/ice_agent.h"
#include "engine/p2p/base/port.h"
#include "engine/rtc_base/random.h"

namespace cricket {

class VirtualNetwork;

// A port on the simulated network: one address, one host candidate.
class FakePort : public Port {
 public:
  FakePort(VirtualNetwork* net, const rtc::SocketAddress& addr, const std::string& ufrag,
           const std::string& pwd)
      : net_(net), addr_(addr) {
    Candidate c(1, UDP_PROTOCOL_NAME, addr,
                ComputeCandidatePriority(ICE_TYPE_PREFERENCE_HOST, LocalPreference(addr.ipaddr()), 1),
                ufrag, pwd, LOCAL_PORT_TYPE, 0,
                ComputeFoundation(LOCAL_PORT_TYPE, "udp", "", addr));
    candidates_.push_back(c);
  }
  const std::vector<Candidate>& Candidates() const override { return candidates_; }
  const rtc::SocketAddress& GetLocalAddress() const override { return addr_; }
  int SendTo(const void* data, size_t size, const rtc::SocketAddress& to) override;
  int GetError() override { return 0; }

 private:
  VirtualNetwork* net_;
  rtc::SocketAddress addr_;
  std::vector<Candidate> candidates_;
};

// Delivers datagrams between FakePorts after a delay, dropping a share of
// them, and drives the agents' timers on simulated time.
class VirtualNetwork {
 public:
  explicit VirtualNetwork(uint64_t seed = 1) : random_(seed) {}

  void set_loss(double share) { loss_ = share; }
  void set_delay_ms(int ms) { delay_ms_ = ms; }
  // Drops everything from `from` while set.
  void Block(const rtc::SocketAddress& from, bool blocked) { blocked_[from] = blocked; }
  int64_t now_ms() const { return now_ms_; }

  void Attach(FakePort* port, IceAgent* agent) { endpoints_[port->GetLocalAddress()] = {port, agent}; }
  // Attach is called for each port but this once for each agent: an agent with two ports needs
  // both attached, while a second entry here would poll its timers twice.
  void AddAgent(IceAgent* agent) { agents_.push_back(agent); }

  void Send(const rtc::SocketAddress& from, const rtc::SocketAddress& to, const void* data,
            size_t len) {
    ++sent_;
    // Loss is decided on sending, so packets queued before a Block still arrive. A blocked packet
    // draws no random number.
    if (blocked_[from] || random_.RandDouble() < loss_) return;
    const char* p = static_cast<const char*>(data);
    queue_.push(Packet{now_ms_ + delay_ms_, seq_++, from, to, std::string(p, len)});
  }

  // Runs until `done` holds or `max_ms` of simulated time passed.
  bool RunUntil(const std::function<bool()>& done, int64_t max_ms) {
    const int64_t end = now_ms_ + max_ms;
    int spins_at_same_time = 0;
    while (!done()) {
      int64_t next = end;
      if (!queue_.empty()) next = std::min(next, queue_.top().at);
      // An overdue timer counts as due now, so the clock cannot run backwards.
      for (IceAgent* a : agents_)
        if (auto t = a->NextTimerMs()) next = std::min(next, std::max(*t, now_ms_));
      if (next >= end) {
        now_ms_ = end;
        return done();
      }
      spins_at_same_time = next == now_ms_ ? spins_at_same_time + 1 : 0;
      if (spins_at_same_time > 1000) return false;  // an agent asks for a timer it never consumes
      now_ms_ = next;
      // Packets go before timers, so an answer that arrives in the same millisecond as a timeout
      // is seen first.
      while (!queue_.empty() && queue_.top().at <= now_ms_) {
        // Copied and removed before delivery, because the agent may answer at once and Send then
        // changes the queue.
        Packet p = queue_.top();
        queue_.pop();
        auto it = endpoints_.find(p.to);
        if (it == endpoints_.end()) continue;
        it->second.agent->OnReadPacket(it->second.port, p.bytes.data(), p.bytes.size(), p.from,
                                       now_ms_);
      }
      // The timers are asked for again, since the deliveries may have moved or cleared them.
      for (IceAgent* a : agents_)
        if (auto t = a->NextTimerMs(); t && *t <= now_ms_) a->OnTimer(now_ms_);
    }
    return true;
  }
  void Advance(int64_t ms) {
    RunUntil([] { return false; }, ms);
  }
  int sent() const { return sent_; }

 private:
  struct Packet {
    int64_t at;
    uint64_t seq;
    rtc::SocketAddress from, to;
    std::string bytes;
    // With std::greater this puts the earliest packet on top. Packets due at the same time leave
    // in the order they were sent, which the queue alone would not promise.
    bool operator>(const Packet& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };
  struct Endpoint {
    FakePort* port;
    IceAgent* agent;
  };
  webrtc::Random random_;
  double loss_ = 0;
  int delay_ms_ = 10;
  int64_t now_ms_ = 1000;
  uint64_t seq_ = 0;
  int sent_ = 0;
  std::priority_queue<Packet, std::vector<Packet>, std::greater<Packet>> queue_;
  std::map<rtc::SocketAddress, Endpoint> endpoints_;
  std::map<rtc::SocketAddress, bool> blocked_;
  std::vector<IceAgent*> agents_;
};

// Defined down here because it needs the complete VirtualNetwork. It reports the full size even
// for a dropped datagram, as a UDP sender does not learn of the loss.
inline int FakePort::SendTo(const void* data, size_t size, const rtc::SocketAddress& to) {
  net_->Send(addr_, to, data, size);
  return static_cast<int>(size);
}

}  // namespace cricket
