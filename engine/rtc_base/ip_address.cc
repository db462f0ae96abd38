/*
 * Holds an IPv4 or IPv6 address tagged with its family, with the address bytes in network order.
 * Parsing and the factories pick the family, and the other methods branch on it. An address of
 * neither family has size 0 and empty text, and the predicates answer false for it.
 */
#include "engine/rtc_base/ip_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace rtc {

IPAddress::IPAddress(const in_addr& v4) : family_(AF_INET), v4_(v4) {}
IPAddress::IPAddress(const in6_addr& v6) : family_(AF_INET6), v6_(v6) {}
IPAddress::IPAddress(uint32_t v4_host_order) : family_(AF_INET) {
  v4_.s_addr = htonl(v4_host_order);
}

std::optional<IPAddress> IPAddress::Parse(const std::string& text) {
  in_addr v4;
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return IPAddress(v4);
  in6_addr v6;
  std::string t = text;
  if (t.size() > 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  if (inet_pton(AF_INET6, t.c_str(), &v6) == 1) return IPAddress(v6);
  return std::nullopt;
}

// The length alone decides the family, and the bytes must be in network order. Copying them avoids
// any alignment demand on the input.
std::optional<IPAddress> IPAddress::FromBytes(const uint8_t* bytes, size_t len) {
  if (len == 4) {
    in_addr v4;
    std::memcpy(&v4, bytes, 4);
    return IPAddress(v4);
  }
  if (len == 16) {
    in6_addr v6;
    std::memcpy(&v6, bytes, 16);
    return IPAddress(v6);
  }
  return std::nullopt;
}

bool IPAddress::IsLoopback() const {
  if (family_ == AF_INET) return (v4AddressAsHostOrderInteger() >> 24) == 127;
  if (family_ == AF_INET6) return IN6_IS_ADDR_LOOPBACK(&v6_);
  return false;
}

bool IPAddress::IsAny() const {
  if (family_ == AF_INET) return v4_.s_addr == INADDR_ANY;
  if (family_ == AF_INET6) return IN6_IS_ADDR_UNSPECIFIED(&v6_);
  return false;
}

bool IPAddress::IsLinkLocal() const {
  if (family_ == AF_INET) return (v4AddressAsHostOrderInteger() >> 16) == 0xA9FE;
  if (family_ == AF_INET6) return IN6_IS_ADDR_LINKLOCAL(&v6_);
  return false;
}

uint32_t IPAddress::v4AddressAsHostOrderInteger() const {
  return family_ == AF_INET ? ntohl(v4_.s_addr) : 0;
}

size_t IPAddress::Size() const {
  return family_ == AF_INET ? 4 : family_ == AF_INET6 ? 16 : 0;
}

const uint8_t* IPAddress::Bytes() const {
  return family_ == AF_INET ? reinterpret_cast<const uint8_t*>(&v4_)
                            : reinterpret_cast<const uint8_t*>(&v6_);
}

std::string IPAddress::ToString() const {
  // The zeroed buffer yields an empty string when neither branch writes to it.
  char buf[INET6_ADDRSTRLEN] = {0};
  if (family_ == AF_INET) inet_ntop(AF_INET, &v4_, buf, sizeof(buf));
  else if (family_ == AF_INET6) inet_ntop(AF_INET6, &v6_, buf, sizeof(buf));
  return buf;
}

bool IPAddress::operator==(const IPAddress& o) const {
  return family_ == o.family_ && std::memcmp(Bytes(), o.Bytes(), Size()) == 0;
}

bool IPAddress::operator<(const IPAddress& o) const {
  if (family_ != o.family_) return family_ < o.family_;
  return std::memcmp(Bytes(), o.Bytes(), Size()) < 0;
}

IPAddress GetLoopbackIP(int family) {
  // INADDR_LOOPBACK is in host order, so it goes through the integer constructor, which applies
  // htonl.
  if (family == AF_INET) return IPAddress(INADDR_LOOPBACK);
  if (family == AF_INET6) return IPAddress(in6addr_loopback);
  return IPAddress();
}

IPAddress GetAnyIP(int family) {
  if (family == AF_INET) return IPAddress(INADDR_ANY);
  if (family == AF_INET6) return IPAddress(in6addr_any);
  return IPAddress();
}

}  // namespace rtc
