/*
 * Converts socket addresses between text, the system's sockaddr structures and the SocketAddress
 * value. Ports are in host byte order inside the class and are swapped only at the sockaddr
 * boundary. Reading the IP part of a text is left to IPAddress, after the port has been split off
 * and checked.
 */
#include "engine/rtc_base/socket_address.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

namespace rtc {

// For "[::1]:5" the bracket closes at index 4, so the host is "::1" and the colon is at 5. Without
// brackets the last colon splits host and port.
std::optional<SocketAddress> SocketAddress::Parse(const std::string& text) {
  size_t colon;
  std::string host;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    host = text.substr(0, colon);
    // A second colon means an IPv6 address without brackets, where the end of the address would be
    // ambiguous.
    if (host.find(':') != std::string::npos) return std::nullopt;
  }
  std::string port_text = text.substr(colon + 1);
  // Five digits bound the value to 99999, so strtol cannot overflow; the range test below then
  // rejects anything above 65535.
  if (port_text.empty() || port_text.size() > 5) return std::nullopt;
  for (char c : port_text)
    if (c < '0' || c > '9') return std::nullopt;
  long port = std::strtol(port_text.c_str(), nullptr, 10);
  if (port > 65535) return std::nullopt;
  auto ip = IPAddress::Parse(host);
  if (!ip) return std::nullopt;
  return SocketAddress(*ip, static_cast<uint16_t>(port));
}

// Takes only address and port: an IPv6 scope id or flow label is dropped. Families other than IPv4
// and IPv6 give nullopt.
std::optional<SocketAddress> SocketAddress::FromSockAddr(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    return SocketAddress(IPAddress(a->sin_addr), ntohs(a->sin_port));
  }
  if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    return SocketAddress(IPAddress(a->sin6_addr), ntohs(a->sin6_port));
  }
  return std::nullopt;
}

socklen_t SocketAddress::ToSockAddrStorage(sockaddr_storage* out) const {
  // Clears the padding and the IPv6 scope and flow fields, which are not set below.
  std::memset(out, 0, sizeof(*out));
  if (ip_.family() == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(out);
    a->sin_family = AF_INET;
    a->sin_port = htons(port_);
    a->sin_addr = ip_.ipv4_address();
    return sizeof(sockaddr_in);
  }
  if (ip_.family() == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port_);
    a->sin6_addr = ip_.ipv6_address();
    return sizeof(sockaddr_in6);
  }
  return 0;
}

std::string SocketAddress::ToString() const {
  if (ip_.family() == AF_INET6) return "[" + ip_.ToString() + "]:" + std::to_string(port_);
  return ip_.ToString() + ":" + std::to_string(port_);
}

}  // namespace rtc
