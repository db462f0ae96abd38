/*
 * Checks parsing, printing and classification of IP addresses and address-port pairs. Each
 * accepted text must print back unchanged and survive a round trip through sockaddr_storage.
 */
#include "engine/rtc_base/socket_address.h"

#include <gtest/gtest.h>

namespace rtc {
namespace {

TEST(SocketAddressTest, ParsesAndPrints) {
  // Rejected texts include a missing or empty port, 65536 as the first value past the 16-bit
  // range, IPv6 without complete brackets, and host names, since parsing does no lookup.
  struct Case {
    const char* text;
    const char* printed;  // null: rejected
    int family;
  } cases[] = {
      {"127.0.0.1:5000", "127.0.0.1:5000", AF_INET},
      {"[::1]:9", "[::1]:9", AF_INET6},
      {"[2001:db8::1]:65535", "[2001:db8::1]:65535", AF_INET6},
      {"0.0.0.0:0", "0.0.0.0:0", AF_INET},
      {"127.0.0.1", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:-1", nullptr, 0},
      {"::1:9", nullptr, 0},
      {"[::1]9", nullptr, 0},
      {"[::1", nullptr, 0},
      {"host.example:80", nullptr, 0},
      {"1.2.3.256:1", nullptr, 0},
  };
  for (const Case& c : cases) {
    auto a = SocketAddress::Parse(c.text);
    if (!c.printed) {
      EXPECT_FALSE(a) << c.text;
      // A rejected text has no value to examine, and the checks below dereference the result.
      continue;
    }
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->ToString(), c.printed);
    EXPECT_EQ(a->family(), c.family);
    sockaddr_storage ss;
    ASSERT_GT(a->ToSockAddrStorage(&ss), 0u);
    EXPECT_EQ(SocketAddress::FromSockAddr(ss), a);
  }
}

TEST(IPAddressTest, ClassifiesAddresses) {
  EXPECT_TRUE(IPAddress::Parse("127.3.4.5")->IsLoopback());
  EXPECT_TRUE(IPAddress::Parse("::1")->IsLoopback());
  EXPECT_TRUE(IPAddress::Parse("0.0.0.0")->IsAny());
  EXPECT_TRUE(IPAddress::Parse("fe80::1")->IsLinkLocal());
  EXPECT_TRUE(IPAddress::Parse("169.254.0.1")->IsLinkLocal());
  EXPECT_FALSE(IPAddress::Parse("10.0.0.1")->IsLoopback());
  EXPECT_TRUE(IPAddress().IsNil());
  // The first octet ends up in the top byte whatever the byte order of the machine.
  EXPECT_EQ(IPAddress::Parse("1.2.3.4")->v4AddressAsHostOrderInteger(), 0x01020304u);
  EXPECT_LT(*IPAddress::Parse("1.2.3.4"), *IPAddress::Parse("1.2.3.5"));
  // Raw addresses are 4 or 16 bytes long, so 3 bytes give no address.
  EXPECT_FALSE(IPAddress::FromBytes(reinterpret_cast<const uint8_t*>("abc"), 3));
}

}  // namespace
}  // namespace rtc
