#pragma once

#include <vector>

#include "engine/rtc_base/ip_address.h"

namespace rtc {

// Addresses of the interfaces that are up. Loopback ones are left out unless
// `include_loopback`, or unless there is nothing else (a host whose only
// interface is lo still has somewhere to gather).
std::vector<IPAddress> GetInterfaceAddresses(bool include_loopback, bool include_ipv6);

}  // namespace rtc
