#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace rtc {

// An IPv4 or IPv6 address, or none (family AF_UNSPEC). A value type.
class IPAddress {
 public:
  IPAddress() = default;
  explicit IPAddress(const in_addr& v4);
  explicit IPAddress(const in6_addr& v6);
  // Host byte order.
  explicit IPAddress(uint32_t v4_host_order);

  // Parses dotted-quad or RFC 4291 text; nullopt when it is neither.
  static std::optional<IPAddress> Parse(const std::string& text);
  // From 4 or 16 bytes in network order.
  static std::optional<IPAddress> FromBytes(const uint8_t* bytes, size_t len);

  int family() const { return family_; }
  bool IsNil() const { return family_ == AF_UNSPEC; }
  bool IsLoopback() const;
  bool IsAny() const;
  bool IsLinkLocal() const;
  in_addr ipv4_address() const { return v4_; }
  in6_addr ipv6_address() const { return v6_; }
  uint32_t v4AddressAsHostOrderInteger() const;
  // 4 or 16 network-order bytes; 0 for nil.
  size_t Size() const;
  const uint8_t* Bytes() const;

  std::string ToString() const;
  bool operator==(const IPAddress& o) const;
  bool operator!=(const IPAddress& o) const { return !(*this == o); }
  bool operator<(const IPAddress& o) const;

 private:
  int family_ = AF_UNSPEC;
  in_addr v4_{};
  in6_addr v6_{};
};

IPAddress GetLoopbackIP(int family);
IPAddress GetAnyIP(int family);

}  // namespace rtc
