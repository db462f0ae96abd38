/*
 * Holds the data of an ICE candidate and derives the numbers that rank and group candidates.
 * TypePreference and LocalPreference supply the two inputs of ComputeCandidatePriority, while
 * ComputeFoundation gives candidates of the same origin a common label.
 */
#include "engine/p2p/base/candidate.h"

#include <sstream>

#include "engine/rtc_base/crc32.h"

namespace cricket {

const char LOCAL_PORT_TYPE[] = "host";
const char STUN_PORT_TYPE[] = "srflx";
const char PRFLX_PORT_TYPE[] = "prflx";
const char RELAY_PORT_TYPE[] = "relay";
const char UDP_PROTOCOL_NAME[] = "udp";

Candidate::Candidate(int component, const std::string& protocol, const rtc::SocketAddress& address,
                     uint32_t priority, const std::string& username, const std::string& password,
                     const std::string& type, uint32_t generation, const std::string& foundation)
    : component_(component), protocol_(protocol), address_(address), priority_(priority),
      username_(username), password_(password), type_(type), generation_(generation),
      foundation_(foundation) {}

// Priority, credentials, generation and foundation are ignored, so a candidate signalled again
// with new values for these still matches.
bool Candidate::IsEquivalent(const Candidate& o) const {
  return component_ == o.component_ && protocol_ == o.protocol_ && address_ == o.address_ &&
         type_ == o.type_;
}

std::string Candidate::ToString() const {
  std::ostringstream os;
  os << "Cand[" << foundation_ << ":" << component_ << ":" << protocol_ << ":" << priority_ << ":"
     << address_.ToString() << ":" << type_ << ":" << related_address_.ToString() << ":"
     << username_ << ":" << generation_ << "]";
  return os.str();
}

// The fields do not overlap for components 1 to 255, so OR equals the sum. Host 126, local 50000
// and component 1 give 2113929216 + 12800000 + 255 = 2126729471.
uint32_t ComputeCandidatePriority(uint32_t type_preference, uint32_t local_preference,
                                  int component) {
  return (type_preference << 24) | ((local_preference & 0xFFFF) << 8) |
         static_cast<uint32_t>(256 - (component & 0xFF));
}

// An unknown type gets the relay preference, the lowest.
uint32_t TypePreference(const std::string& type) {
  if (type == LOCAL_PORT_TYPE) return ICE_TYPE_PREFERENCE_HOST;
  if (type == PRFLX_PORT_TYPE) return ICE_TYPE_PREFERENCE_PRFLX;
  if (type == STUN_PORT_TYPE) return ICE_TYPE_PREFERENCE_SRFLX;
  return ICE_TYPE_PREFERENCE_RELAY;
}

// A link-local IPv6 address ranks below even IPv4 loopback.
uint32_t LocalPreference(const rtc::IPAddress& ip) {
  if (ip.family() == AF_INET6) return ip.IsLinkLocal() ? 30000 : 60000;
  return ip.IsLoopback() ? 40000 : 50000;
}

// The port is left out of the key, so sockets on the same address share a foundation when the
// other parts match.
std::string ComputeFoundation(const std::string& type, const std::string& protocol,
                              const std::string& relay_protocol,
                              const rtc::SocketAddress& base_address) {
  std::string key = type + "|" + base_address.ipaddr().ToString() + "|" + protocol + "|" +
                    relay_protocol;
  return std::to_string(rtc::ComputeCrc32(key.data(), key.size()));
}

}  // namespace cricket
