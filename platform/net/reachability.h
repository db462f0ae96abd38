#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/dispatch_queue.h"

namespace platform::net {

// Reachability flags, bit for bit those of the network-reachability service the SDK was written
// against.
enum ReachabilityFlags : uint32_t {
  kReachabilityFlagsTransientConnection = 1u << 0,
  kReachabilityFlagsReachable = 1u << 1,
  kReachabilityFlagsConnectionRequired = 1u << 2,
  kReachabilityFlagsConnectionOnTraffic = 1u << 3,
  kReachabilityFlagsInterventionRequired = 1u << 4,
  kReachabilityFlagsConnectionOnDemand = 1u << 5,
  kReachabilityFlagsIsLocalAddress = 1u << 16,
  kReachabilityFlagsIsDirect = 1u << 17,
  kReachabilityFlagsIsWWAN = 1u << 18,
};

// Whether a host or an address can be reached, from the kernel's routing table (rtnetlink), and
// change notifications. A host name is never resolved on the network (that would be traffic of its
// own): a loopback name ("localhost") or a name of the hosts file stands for its address; any
// other name counts as reachable while a default route leaves through an interface that is up,
// which is what reaching a public host needs. An address is reachable when the kernel has a route to it
// through an interface that is up. Interfaces named "wwan*" count as cellular.
//
// Both netlink sockets are opened at creation, so the object watches the network namespace of the
// thread that created it. Thread-safe; the callback runs on the scheduled queue.
class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  using Callback = std::function<void(uint32_t flags)>;

  // Null when the routing sockets cannot be opened.
  static std::shared_ptr<Reachability> CreateWithName(const std::string& hostName);
  // AF_INET or AF_INET6; null for other families. The all-zero IPv4 address stands for "any
  // route to the internet", as a host name does.
  static std::shared_ptr<Reachability> CreateWithAddress(const sockaddr* address);

  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  // False when the routing table cannot be read.
  bool GetFlags(uint32_t* flags);

  // Replaces the callback; an empty one stops deliveries.
  bool SetCallback(Callback callback);
  // Starts watching: the callback gets the flags once soon after scheduling and again after every
  // change of links, addresses or routes (also when the flags stay the same). False when already
  // scheduled or the watch cannot start.
  bool ScheduleWithQueue(std::shared_ptr<dispatch::DispatchQueue> queue);
  // Stops watching; deliveries already queued are dropped. False when not scheduled.
  bool Unschedule();

 private:
  struct Target;
  class Watch;

  Reachability(int querySocket, int watchSocket, std::unique_ptr<Target> target);
  void Deliver();

  const int querySocket_;
  const int watchSocket_;
  const std::unique_ptr<Target> target_;
  std::mutex queryMutex_;  // one request at a time on the query socket
  uint32_t seq_ = 0;
  std::mutex callbackMutex_;
  Callback callback_;
  std::mutex watchMutex_;
  std::unique_ptr<Watch> watch_;
  std::atomic<bool> scheduled_{false};
};

}  // namespace platform::net
