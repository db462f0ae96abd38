#pragma once

#include <cstdint>
#include <string>

#include "engine/rtc_base/socket_address.h"

namespace cricket {

// Candidate types as they appear in SDP "typ" (RFC 8445 5.1.1).
extern const char LOCAL_PORT_TYPE[];  // "host"
extern const char STUN_PORT_TYPE[];   // "srflx"
extern const char PRFLX_PORT_TYPE[];  // "prflx"
extern const char RELAY_PORT_TYPE[];  // "relay"
extern const char UDP_PROTOCOL_NAME[];

constexpr int ICE_CANDIDATE_COMPONENT_RTP = 1;
constexpr int ICE_CANDIDATE_COMPONENT_DEFAULT = ICE_CANDIDATE_COMPONENT_RTP;

// RFC 8445 5.1.2.2 recommended type preferences.
constexpr uint32_t ICE_TYPE_PREFERENCE_HOST = 126;
constexpr uint32_t ICE_TYPE_PREFERENCE_PRFLX = 110;
constexpr uint32_t ICE_TYPE_PREFERENCE_SRFLX = 100;
constexpr uint32_t ICE_TYPE_PREFERENCE_RELAY = 0;

// A transport address that may be able to receive media. A value type; the
// password is a credential and never appears in ToString().
class Candidate {
 public:
  Candidate() = default;
  Candidate(int component, const std::string& protocol, const rtc::SocketAddress& address,
            uint32_t priority, const std::string& username, const std::string& password,
            const std::string& type, uint32_t generation, const std::string& foundation);

  int component() const { return component_; }
  void set_component(int c) { component_ = c; }
  const std::string& protocol() const { return protocol_; }
  void set_protocol(const std::string& p) { protocol_ = p; }
  const rtc::SocketAddress& address() const { return address_; }
  void set_address(const rtc::SocketAddress& a) { address_ = a; }
  uint32_t priority() const { return priority_; }
  void set_priority(uint32_t p) { priority_ = p; }
  const std::string& username() const { return username_; }
  void set_username(const std::string& u) { username_ = u; }
  const std::string& password() const { return password_; }
  void set_password(const std::string& p) { password_ = p; }
  const std::string& type() const { return type_; }
  void set_type(const std::string& t) { type_ = t; }
  uint32_t generation() const { return generation_; }
  void set_generation(uint32_t g) { generation_ = g; }
  const std::string& foundation() const { return foundation_; }
  void set_foundation(const std::string& f) { foundation_ = f; }
  // The base for server-reflexive candidates (RFC 8445 5.1.1.2).
  const rtc::SocketAddress& related_address() const { return related_address_; }
  void set_related_address(const rtc::SocketAddress& a) { related_address_ = a; }
  // The STUN/TURN server a candidate was learnt from.
  const std::string& url() const { return url_; }
  void set_url(const std::string& u) { url_ = u; }
  // UDP signalling play mode: set on copies of remote candidates, read by connectivity checks.
  const std::string& stream_url() const { return stream_url_; }
  void set_stream_url(const std::string& u) { stream_url_ = u; }
  int qlv_signaling_mode() const { return qlv_signaling_mode_; }
  void set_qlv_signaling_mode(int mode) { qlv_signaling_mode_ = mode; }
  const std::string& transport_name() const { return transport_name_; }
  void set_transport_name(const std::string& n) { transport_name_ = n; }
  uint16_t network_id() const { return network_id_; }
  void set_network_id(uint16_t id) { network_id_ = id; }

  bool is_local() const { return type_ == LOCAL_PORT_TYPE; }
  bool is_stun() const { return type_ == STUN_PORT_TYPE; }
  bool is_prflx() const { return type_ == PRFLX_PORT_TYPE; }
  bool is_relay() const { return type_ == RELAY_PORT_TYPE; }

  // Same transport address, protocol, component and type.
  bool IsEquivalent(const Candidate& o) const;
  // Loggable: no password, username shown.
  std::string ToString() const;

 private:
  int component_ = ICE_CANDIDATE_COMPONENT_DEFAULT;
  std::string protocol_ = "udp";
  rtc::SocketAddress address_;
  uint32_t priority_ = 0;
  std::string username_;
  std::string password_;
  std::string type_;
  uint32_t generation_ = 0;
  std::string foundation_;
  rtc::SocketAddress related_address_;
  std::string url_;
  std::string stream_url_;
  int qlv_signaling_mode_ = 0;
  std::string transport_name_;
  uint16_t network_id_ = 0;
};

// RFC 8445 5.1.2.1: (2^24)*type + (2^8)*local + (256 - component).
uint32_t ComputeCandidatePriority(uint32_t type_preference, uint32_t local_preference, int component);
uint32_t TypePreference(const std::string& type);
// Local preference for an address: IPv6 above IPv4 (RFC 8421 style), each
// kept distinct; always below 65536.
uint32_t LocalPreference(const rtc::IPAddress& ip);
// RFC 8445 5.1.1.3: equal for equal type, base address, server and protocol.
std::string ComputeFoundation(const std::string& type, const std::string& protocol,
                              const std::string& relay_protocol,
                              const rtc::SocketAddress& base_address);

}  // namespace cricket
