/*
 * Defines a copyable pair of IP address and port with comparison operators, so it can serve as a
 * key in ordered containers.
 */
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/rtc_base/ip_address.h"

namespace rtc {

// An IP address and a port. A value type.
class SocketAddress {
 public:
  SocketAddress() = default;
  // The port is given in host byte order; the sockaddr conversions do the swapping.
  SocketAddress(const IPAddress& ip, uint16_t port) : ip_(ip), port_(port) {}

  // "1.2.3.4:5", "[::1]:5"; nullopt when malformed.
  static std::optional<SocketAddress> Parse(const std::string& text);
  static std::optional<SocketAddress> FromSockAddr(const sockaddr_storage& addr);

  const IPAddress& ipaddr() const { return ip_; }
  void SetIP(const IPAddress& ip) { ip_ = ip; }
  uint16_t port() const { return port_; }
  void SetPort(uint16_t port) { port_ = port; }
  int family() const { return ip_.family(); }
  // Both parts must be unset: a nil IP with port 80 is not nil, though its family is still that of
  // the nil IP.
  bool IsNil() const { return ip_.IsNil() && port_ == 0; }

  // Returns the sockaddr length, 0 for a nil address.
  socklen_t ToSockAddrStorage(sockaddr_storage* out) const;
  std::string ToString() const;

  bool operator==(const SocketAddress& o) const { return ip_ == o.ip_ && port_ == o.port_; }
  bool operator!=(const SocketAddress& o) const { return !(*this == o); }
  // Orders by IP first and by port only when the IPs are equal, so the ports of one host sort next
  // to each other.
  bool operator<(const SocketAddress& o) const {
    return ip_ != o.ip_ ? ip_ < o.ip_ : port_ < o.port_;
  }

 private:
  IPAddress ip_;
  uint16_t port_ = 0;
};

}  // namespace rtc
