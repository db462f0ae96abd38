/*
 * Lists the distinct addresses of the interfaces that are up by walking the system's list once,
 * setting loopback addresses aside and appending them at the end when they are wanted or nothing
 * else was found.
 */
#include "engine/rtc_base/network.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

namespace rtc {

std::vector<IPAddress> GetInterfaceAddresses(bool include_loopback, bool include_ipv6) {
  std::vector<IPAddress> out;
  std::vector<IPAddress> loopback;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs may report an interface with a null address, so this is tested before the family
    // is read.
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP)) continue;
    IPAddress ip;
    if (i->ifa_addr->sa_family == AF_INET) {
      ip = IPAddress(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr);
    } else if (i->ifa_addr->sa_family == AF_INET6 && include_ipv6) {
      ip = IPAddress(reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr);
      if (ip.IsLinkLocal()) continue;  // needs a scope id we do not carry
    } else {
      continue;
    }
    auto& dest = ip.IsLoopback() ? loopback : out;
    if (std::find(dest.begin(), dest.end(), ip) == dest.end()) dest.push_back(ip);
  }
  freeifaddrs(list);
  if (include_loopback || out.empty()) out.insert(out.end(), loopback.begin(), loopback.end());
  return out;
}

}  // namespace rtc
