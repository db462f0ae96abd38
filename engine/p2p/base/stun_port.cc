#include "engine/p2p/base/stun_port.h"

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"

namespace cricket {

// A binding request to a STUN server (RFC 5389 7), learning our mapped address.
class StunBindingRequest : public StunRequest {
 public:
  StunBindingRequest(UDPPort* port, const rtc::SocketAddress& server)
      : StunRequest(std::make_unique<StunMessage>(STUN_BINDING_REQUEST)), port_(port),
        server_(server) {}
  const rtc::SocketAddress& server() const { return server_; }

  void OnResponse(const StunMessage& response) override {
    const StunAddressAttribute* addr = response.GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS);
    if (!addr) addr = response.GetAddress(STUN_ATTR_MAPPED_ADDRESS);
    port_->OnStunBindingDone(server_, addr ? std::optional(addr->GetAddress()) : std::nullopt);
  }
  void OnErrorResponse(const StunMessage& response) override {
    RTC_LOG(LS_WARNING) << "STUN server " << server_.ToString() << " answered error "
                        << response.GetErrorCodeValue();
    port_->OnStunBindingDone(server_, std::nullopt);
  }
  void OnTimeout() override {
    RTC_LOG(LS_WARNING) << "STUN server " << server_.ToString() << " did not answer";
    port_->OnStunBindingDone(server_, std::nullopt);
  }

 private:
  UDPPort* port_;
  rtc::SocketAddress server_;
};

std::unique_ptr<UDPPort> UDPPort::Create(rtc::Thread* network_thread,
                                         const rtc::SocketAddress& bind_address,
                                         const std::string& ufrag, const std::string& pwd,
                                         int component) {
  RTC_CHECK(network_thread->IsCurrent());
  auto socket = rtc::AsyncUDPSocket::Create(network_thread->physical_socketserver(), bind_address);
  if (!socket) return nullptr;
  return std::unique_ptr<UDPPort>(
      new UDPPort(network_thread, std::move(socket), ufrag, pwd, component));
}

UDPPort::UDPPort(rtc::Thread* thread, std::unique_ptr<rtc::AsyncUDPSocket> socket,
                 const std::string& ufrag, const std::string& pwd, int component)
    : thread_(thread), socket_(std::move(socket)), local_(socket_->GetLocalAddress()),
      ufrag_(ufrag), pwd_(pwd), component_(component),
      requests_([this](const uint8_t* data, size_t len, StunRequest* r) {
        socket_->SendTo(data, len, static_cast<StunBindingRequest*>(r)->server());
      }) {
  socket_->SetReadCallback([this](rtc::AsyncUDPSocket* s, const char* d, size_t n,
                                  const rtc::SocketAddress& from,
                                  int64_t t) { OnReadPacket(s, d, n, from, t); });
  socket_->SetReadyToSendCallback([this](rtc::AsyncUDPSocket*) {
    if (ready_to_send_) ready_to_send_(this);
  });
}

UDPPort::~UDPPort() { *alive_ = false; }

void UDPPort::PrepareAddress() {
  Candidate host(component_, UDP_PROTOCOL_NAME, local_,
                 ComputeCandidatePriority(ICE_TYPE_PREFERENCE_HOST,
                                          LocalPreference(local_.ipaddr()), component_),
                 ufrag_, pwd_, LOCAL_PORT_TYPE, 0,
                 ComputeFoundation(LOCAL_PORT_TYPE, UDP_PROTOCOL_NAME, "", local_));
  AddCandidate(host);
  pending_servers_ = 0;
  const int64_t now = rtc::TimeMillis();
  for (const rtc::SocketAddress& server : servers_) {
    if (server.family() != local_.family()) continue;
    ++pending_servers_;
    requests_.Send(std::make_unique<StunBindingRequest>(this, server), now);
  }
  if (pending_servers_ == 0) {
    if (gathering_done_) gathering_done_(this);
  } else {
    ScheduleTimer();
  }
}

void UDPPort::AddCandidate(const Candidate& c) {
  candidates_.push_back(c);
  RTC_LOG(LS_INFO) << "Gathered " << c.ToString();
  if (candidate_ready_) candidate_ready_(this, c);
}

void UDPPort::OnStunBindingDone(const rtc::SocketAddress& server,
                                const std::optional<rtc::SocketAddress>& mapped) {
  if (mapped) {
    bool known = false;
    for (const Candidate& c : candidates_)
      if (c.is_stun() && c.address() == *mapped) known = true;
    if (!known) {
      Candidate srflx(component_, UDP_PROTOCOL_NAME, *mapped,
                      ComputeCandidatePriority(ICE_TYPE_PREFERENCE_SRFLX,
                                               LocalPreference(local_.ipaddr()), component_),
                      ufrag_, pwd_, STUN_PORT_TYPE, 0,
                      ComputeFoundation(STUN_PORT_TYPE, UDP_PROTOCOL_NAME, "", local_));
      srflx.set_related_address(local_);
      srflx.set_url("stun:" + server.ToString());
      AddCandidate(srflx);
    }
  }
  if (pending_servers_ > 0 && --pending_servers_ == 0 && gathering_done_) gathering_done_(this);
}

void UDPPort::OnReadPacket(rtc::AsyncUDPSocket*, const char* data, size_t len,
                           const rtc::SocketAddress& from, int64_t packet_time_us) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data), len);
  if (!requests_.empty() && StunMessage::IsStunPacket(bytes)) {
    auto msg = StunMessage::Parse(bytes);
    if (msg && requests_.HasRequestId(msg->transaction_id())) {
      for (const rtc::SocketAddress& s : servers_) {
        if (s == from) {
          requests_.CheckResponse(*msg);
          ScheduleTimer();
          return;
        }
      }
    }
  }
  if (read_packet_) read_packet_(this, data, len, from, packet_time_us);
}

int UDPPort::SendTo(const void* data, size_t size, const rtc::SocketAddress& addr) {
  return send_retry_.Send(
      local_.ToString(), size, [&] { return socket_->SendTo(data, size, addr); },
      [&] { return socket_->GetError(); });
}

void UDPPort::ScheduleTimer() {
  auto t = requests_.NextTimerMs();
  if (!t || (timer_at_ && *timer_at_ <= *t)) return;
  timer_at_ = *t;
  std::weak_ptr<bool> alive = alive_;
  const int64_t at = *t;
  thread_->PostDelayedTask(
      [this, alive, at] {
        if (!alive.lock() || !*alive.lock()) return;
        if (timer_at_ == at) timer_at_.reset();
        requests_.OnTimer(rtc::TimeMillis());
        ScheduleTimer();
      },
      std::max<int64_t>(0, at - rtc::TimeMillis()));
}

}  // namespace cricket
