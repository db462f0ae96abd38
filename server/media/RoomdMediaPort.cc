/*
 * Lets many ICE endpoints share one UDP socket. Add() registers an endpoint under its username
 * fragment; a STUN binding request that names the fragment ties the sender's address to it, and
 * OnRead() then sends other packets from that address, which carry no fragment, the same way.
 * Outgoing packets of all endpoints leave through the one socket. Endpoints belong to the port and
 * keep a plain pointer back to it, so none may be used after the port is gone.
 */
#include "server/media/RoomdMediaPort.h"

#include <span>
#include <vector>

#include "engine/p2p/base/candidate.h"
#include "engine/p2p/base/stun_message.h"

namespace roomd {

class RoomdMediaPort::Endpoint : public cricket::Port {
 public:
  Endpoint(RoomdMediaPort* owner, const std::string& ufrag, const std::string& pwd, Sink sink)
      : owner_(owner), sink_(std::move(sink)) {
    const rtc::SocketAddress& local = owner->address();
    // The one candidate carries the shared socket's address, so candidates of different endpoints
    // differ in fragment and password, not in port.
    candidates_.emplace_back(cricket::ICE_CANDIDATE_COMPONENT_DEFAULT, cricket::UDP_PROTOCOL_NAME, local,
                             cricket::ComputeCandidatePriority(cricket::ICE_TYPE_PREFERENCE_HOST,
                                                               cricket::LocalPreference(local.ipaddr()),
                                                               cricket::ICE_CANDIDATE_COMPONENT_DEFAULT),
                             ufrag, pwd, cricket::LOCAL_PORT_TYPE, 0,
                             cricket::ComputeFoundation(cricket::LOCAL_PORT_TYPE, cricket::UDP_PROTOCOL_NAME, "", local));
  }
  const std::vector<cricket::Candidate>& Candidates() const override { return candidates_; }
  const rtc::SocketAddress& GetLocalAddress() const override { return owner_->address(); }
  int SendTo(const void* data, size_t size, const rtc::SocketAddress& addr) override {
    return owner_->socket_->SendTo(data, size, addr);
  }
  int GetError() override { return owner_->socket_->GetError(); }
  void Deliver(const char* data, size_t len, const rtc::SocketAddress& from, int64_t t) {
    if (sink_) sink_(this, data, len, from, t);
  }

 private:
  RoomdMediaPort* owner_;
  Sink sink_;
  std::vector<cricket::Candidate> candidates_;
};

std::unique_ptr<RoomdMediaPort> RoomdMediaPort::Create(rtc::Thread* network, const rtc::SocketAddress& bind) {
  auto socket = rtc::AsyncUDPSocket::Create(network->physical_socketserver(), bind);
  // A failed bind comes back as null, which the caller has to test.
  if (!socket) return nullptr;
  return std::unique_ptr<RoomdMediaPort>(new RoomdMediaPort(std::move(socket)));
}

RoomdMediaPort::RoomdMediaPort(std::unique_ptr<rtc::AsyncUDPSocket> socket)
    : socket_(std::move(socket)), address_(socket_->GetLocalAddress()) {
  socket_->SetReadCallback([this](rtc::AsyncUDPSocket*, const char* d, size_t n, const rtc::SocketAddress& from,
                                  int64_t t) { OnRead(d, n, from, t); });
}

RoomdMediaPort::~RoomdMediaPort() = default;

cricket::Port* RoomdMediaPort::Add(const std::string& ufrag, const std::string& pwd, Sink sink) {
  // The fragment is the key for incoming requests, so an empty or already used one gives null and
  // leaves the existing endpoint as it is.
  if (ufrag.empty() || endpoints_.count(ufrag)) return nullptr;
  auto endpoint = std::make_unique<Endpoint>(this, ufrag, pwd, std::move(sink));
  Endpoint* raw = endpoint.get();
  endpoints_[ufrag] = std::move(endpoint);
  // The map keeps ownership; the pointer is good until Remove() is called with it.
  return raw;
}

void RoomdMediaPort::Remove(cricket::Port* endpoint) {
  // byRemote_ holds plain pointers, and one endpoint may have several remote addresses. All of
  // them go before the endpoint is destroyed, or OnRead() would deliver to freed memory.
  for (auto it = byRemote_.begin(); it != byRemote_.end();) {
    it = it->second == endpoint ? byRemote_.erase(it) : std::next(it);
  }
  for (auto it = endpoints_.begin(); it != endpoints_.end(); ++it) {
    if (it->second.get() == endpoint) {
      endpoints_.erase(it);
      return;
    }
  }
}

void RoomdMediaPort::OnRead(const char* data, size_t len, const rtc::SocketAddress& from, int64_t t) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data), len);
  if (cricket::StunMessage::IsStunPacket(bytes)) {
    auto message = cricket::StunMessage::Parse(bytes);
    if (message && message->type() == cricket::STUN_BINDING_REQUEST) {
      if (const auto* user = message->GetByteString(cricket::STUN_ATTR_USERNAME)) {
        const std::string& name = user->string_view();
        // The username of a request is the receiver's fragment, a colon and the sender's:
        // "ab12:cd34" looks up "ab12". Without a colon the whole name is looked up.
        auto it = endpoints_.find(name.substr(0, name.find(':')));
        if (it != endpoints_.end()) {
          // The agent checks the message's integrity; a wrong one only maps the sender's own address.
          byRemote_[from] = it->second.get();
          it->second->Deliver(data, len, from, t);
          return;
        }
      }
    }
  }
  // Everything else is matched by address alone: media, STUN responses, and requests with an
  // unknown fragment. A packet from an address that no request has mapped is dropped.
  auto it = byRemote_.find(from);
  if (it != byRemote_.end()) it->second->Deliver(data, len, from, t);
}

}  // namespace roomd
