/*
 * Answers reachability questions from the kernel's link and route tables over netlink and reports
 * changes on a caller's queue. GetFlags works on one socket under queryMutex_: it dumps the links,
 * then asks for either all routes or the route to one address, and turns both answers into flags.
 * A Watch thread sleeps on a second socket and, on a notification, only posts a delivery, which
 * runs GetFlags afresh on the queue. Queued deliveries hold the object weakly, so a pending one
 * does not keep it alive. The watch thread has to be joined before the sockets are closed.
 */
#include "platform/net/reachability.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::net {

namespace {

constexpr size_t kReceiveBufferSize = 64 * 1024;

struct LinkState {
  unsigned flags = 0;
  std::string name;
};

// A group mask of 0 gives a plain request socket; other masks subscribe the socket to those kernel
// notifications. The caller owns the returned descriptor, and -1 means that nothing is left open.
int OpenRouteSocket(uint32_t groups) {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = groups;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    close(fd);
    return -1;
  }
  timeval timeout{1, 0};  // a kernel reply is immediate; never hang on a lost one
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  return fd;
}

// Appends one attribute at the next aligned offset and brings the message length up to date. The
// resize may move the buffer, so pointers into the message taken before the call are invalid after
// it. For a route request of 28 bytes, an IPv4 address adds 4 + 4 bytes and gives 36; an IPv6
// address adds 4 + 16 and gives 48.
void AddAttribute(std::vector<uint8_t>& message, uint16_t type, const void* data, size_t size) {
  size_t offset = NLMSG_ALIGN(message.size());
  message.resize(offset + RTA_SPACE(size));
  auto* rta = reinterpret_cast<rtattr*>(message.data() + offset);
  rta->rta_type = type;
  // The attribute's length leaves out the alignment padding, while the resize above includes it.
  rta->rta_len = static_cast<uint16_t>(RTA_LENGTH(size));
  memcpy(RTA_DATA(rta), data, size);
  reinterpret_cast<nlmsghdr*>(message.data())->nlmsg_len = static_cast<uint32_t>(message.size());
}

// Sends one request and collects the reply messages (every part of a dump). nullopt on a socket
// failure; an error reply gives an empty list.
std::optional<std::vector<std::vector<uint8_t>>> Exchange(int fd, std::vector<uint8_t> request,
                                                          uint32_t seq) {
  auto* head = reinterpret_cast<nlmsghdr*>(request.data());
  head->nlmsg_len = static_cast<uint32_t>(request.size());
  head->nlmsg_seq = seq;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof(kernel)) < 0) {
    return std::nullopt;
  }
  // NLM_F_DUMP is made of two bits, so a test for non-zero would also match a request that sets
  // just one of them.
  const bool dump = (head->nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
  std::vector<std::vector<uint8_t>> replies;
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  for (;;) {
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The one-second receive timeout ends here as well, so a missing reply becomes a failure
      // instead of a hang.
      return std::nullopt;
    }
    int left = static_cast<int>(n);
    for (auto* msg = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(msg, left);
         msg = NLMSG_NEXT(msg, left)) {
      if (msg->nlmsg_seq != seq) continue;  // a late reply of an earlier request
      if (msg->nlmsg_type == NLMSG_DONE) return replies;
      // An error reply, such as the one for an address without a route, is an answer and not a
      // socket failure. The caller sees no routes and reports flags of 0.
      if (msg->nlmsg_type == NLMSG_ERROR) return replies;
      const auto* bytes = reinterpret_cast<const uint8_t*>(msg);
      // Each message is copied out, because the next recv overwrites the buffer.
      replies.emplace_back(bytes, bytes + msg->nlmsg_len);
      // Only a dump is closed by NLMSG_DONE; waiting for more after a single reply would run into
      // the timeout.
      if (!dump) return replies;
    }
  }
}

std::vector<uint8_t> NewRequest(uint16_t type, uint16_t flags, size_t payloadSize) {
  // The payload starts zeroed. A dump request sent like this has address family 0, which selects
  // every family, so both IPv4 and IPv6 routes come back.
  std::vector<uint8_t> message(NLMSG_SPACE(payloadSize));
  auto* head = reinterpret_cast<nlmsghdr*>(message.data());
  head->nlmsg_type = type;
  head->nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | flags);
  return message;
}

// Maps interface indexes to their flags and names. Routes name their interface by index only, so
// GetFlags needs this map to judge them.
std::optional<std::map<int, LinkState>> DumpLinks(int fd, uint32_t seq) {
  auto request = NewRequest(RTM_GETLINK, NLM_F_DUMP, sizeof(ifinfomsg));
  auto replies = Exchange(fd, std::move(request), seq);
  if (!replies) return std::nullopt;
  std::map<int, LinkState> links;
  for (const auto& reply : *replies) {
    const auto* msg = reinterpret_cast<const nlmsghdr*>(reply.data());
    // A message too short for its fixed part is skipped before that part is read.
    if (msg->nlmsg_type != RTM_NEWLINK || msg->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) continue;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(msg));
    LinkState state;
    state.flags = info->ifi_flags;
    int len = static_cast<int>(msg->nlmsg_len - NLMSG_LENGTH(sizeof(ifinfomsg)));
    for (auto* rta = IFLA_RTA(info); RTA_OK(rta, len); rta = RTA_NEXT(rta, len)) {
      if (rta->rta_type == IFLA_IFNAME && RTA_PAYLOAD(rta) > 0) {
        // The length is bounded by the payload, so a name without a terminating zero is not read
        // past its attribute.
        state.name.assign(static_cast<const char*>(RTA_DATA(rta)),
                          strnlen(static_cast<const char*>(RTA_DATA(rta)), RTA_PAYLOAD(rta)));
      }
    }
    links[info->ifi_index] = state;
  }
  return links;
}

struct RouteInfo {
  unsigned char type = 0;
  unsigned char dstLen = 0;
  // Wider than the 8-bit table field of rtmsg, because table numbers can exceed 255.
  uint32_t table = 0;
  int oif = 0;
  bool hasGateway = false;
};

RouteInfo ReadRoute(const nlmsghdr* msg) {
  RouteInfo route;
  const auto* rtm = static_cast<const rtmsg*>(NLMSG_DATA(msg));
  route.type = rtm->rtm_type;
  route.dstLen = rtm->rtm_dst_len;
  // A first value only: an RTA_TABLE attribute, where present, replaces it below with the full
  // 32-bit number.
  route.table = rtm->rtm_table;
  int len = static_cast<int>(msg->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg)));
  for (auto* rta = RTM_RTA(rtm); RTA_OK(rta, len); rta = RTA_NEXT(rta, len)) {
    if (rta->rta_type == RTA_OIF && RTA_PAYLOAD(rta) >= sizeof(int)) {
      memcpy(&route.oif, RTA_DATA(rta), sizeof(int));
    } else if (rta->rta_type == RTA_TABLE && RTA_PAYLOAD(rta) >= sizeof(uint32_t)) {
      memcpy(&route.table, RTA_DATA(rta), sizeof(uint32_t));
    } else if (rta->rta_type == RTA_GATEWAY) {
      route.hasGateway = true;
    } else if (rta->rta_type == RTA_MULTIPATH && RTA_PAYLOAD(rta) >= sizeof(rtnexthop)) {
      const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(rta));
      // A multipath route is judged by its first hop alone, and only if no interface was read
      // before it.
      if (route.oif == 0) route.oif = hop->rtnh_ifindex;
      // Set whatever the hops contain, so a multipath unicast route is not reported as direct.
      route.hasGateway = true;
    }
  }
  return route;
}

// An index that is not in the map counts as unusable. That covers a route without an interface,
// whose oif stays 0.
bool LinkUsable(const std::map<int, LinkState>& links, int index) {
  auto it = links.find(index);
  return it != links.end() && (it->second.flags & IFF_UP) && (it->second.flags & IFF_RUNNING);
}

bool IsWwan(const std::map<int, LinkState>& links, int index) {
  auto it = links.find(index);
  return it != links.end() && it->second.name.rfind("wwan", 0) == 0;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The address of a name that needs no lookup on the network: "localhost" and its sub-names
// (RFC 6761), or the first address the hosts file gives it.
std::optional<std::string> LocalAddressOf(const std::string& name) {
  std::string lower(name.size(), '\0');
  std::transform(name.begin(), name.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  // A fully qualified name may end in a dot: "Api.LocalHost." becomes "api.localhost" and matches
  // the suffix below.
  if (!lower.empty() && lower.back() == '.') lower.pop_back();
  const std::string suffix = ".localhost";
  if (lower == "localhost" ||
      (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)) {
    return "127.0.0.1";
  }
  std::ifstream hosts("/etc/hosts");
  std::string line;
  while (std::getline(hosts, line)) {
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string address, alias;
    // Blank lines and pure comment lines have no first field.
    if (!(fields >> address)) continue;
    while (fields >> alias) {
      // The address is returned as the text found in the file; CreateWithName checks whether it
      // parses, and otherwise treats the name like any other host name.
      if (SameName(alias, lower)) return address;
    }
  }
  return std::nullopt;
}

}  // namespace

struct Reachability::Target {
  bool anyRoute = true;  // a host name or the all-zero address
  sockaddr_storage address{};
};

class Reachability::Watch {
 public:
  Watch(int socket, std::weak_ptr<Reachability> owner, std::shared_ptr<dispatch::DispatchQueue> queue)
      : socket_(socket), owner_(std::move(owner)), queue_(std::move(queue)), wake_(eventfd(0, EFD_CLOEXEC)) {}
  ~Watch() { Stop(); }

  // Posts one delivery by itself, so the callback learns the current flags without waiting for a
  // change.
  bool Start() {
    if (wake_ < 0) return false;
    thread_ = std::thread([this] { Run(); });
    Post();
    return true;
  }

  void Stop() {
    // Cleared before the wake-up is written, so the thread finds it false once poll returns. The
    // eventfd is needed because poll waits without a time limit.
    running_ = false;
    if (thread_.joinable()) {
      uint64_t one = 1;
      (void)!write(wake_, &one, sizeof(one));
      thread_.join();
    }
    // Closed only after the join, while no thread can still be polling it.
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
  }

 private:
  void Run() {
    std::vector<uint8_t> buffer(kReceiveBufferSize);
    while (running_) {
      pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
      int n = poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (fds[1].revents & POLLIN) || !running_) break;
      // The notifications are read and thrown away. Their content does not matter, since the
      // delivery queries the tables again.
      if (fds[0].revents & POLLIN) {
        // One delivery per burst: drain everything that is queued now.
        while (recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
        }
        Post();
      }
    }
  }

  void Post() {
    // Captures the weak owner and not this, because the block may run after the Watch is gone.
    queue_->Async([owner = owner_] {
      if (auto self = owner.lock()) self->Deliver();
    });
  }

  const int socket_;
  const std::weak_ptr<Reachability> owner_;
  const std::shared_ptr<dispatch::DispatchQueue> queue_;
  int wake_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

Reachability::Reachability(int querySocket, int watchSocket, std::unique_ptr<Target> target)
    : querySocket_(querySocket), watchSocket_(watchSocket), target_(std::move(target)) {}

Reachability::~Reachability() {
  scheduled_ = false;
  // Joins the thread while its socket is still open. Closed earlier, the descriptor number could
  // be reused and polled by mistake.
  watch_.reset();
  close(querySocket_);
  close(watchSocket_);
}

// Opens both sockets or neither, then hands them to make, whose object closes them in its
// destructor. The factory is passed in because the constructor is private: a lambda written inside
// a member function may call it, this free function may not.
static std::shared_ptr<Reachability> MakeReachability(
    std::function<std::shared_ptr<Reachability>(int, int)> make) {
  int query = OpenRouteSocket(0);
  if (query < 0) return nullptr;
  // The subscription starts here and not with ScheduleWithQueue, so changes that arrive in between
  // wait in the socket and cause a delivery once a watch runs.
  int watch = OpenRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE |
                              RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE);
  if (watch < 0) {
    close(query);
    return nullptr;
  }
  return make(query, watch);
}

std::shared_ptr<Reachability> Reachability::CreateWithName(const std::string& name) {
  if (name.empty()) return nullptr;
  auto target = std::make_unique<Target>();
  // A numeric host is an address, and so is a name the machine knows without asking the network
  // (a loopback name, an entry of the hosts file); other names are not resolved.
  const std::string hostName = LocalAddressOf(name).value_or(name);
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, hostName.c_str(), &v4) == 1) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr = v4;
    return CreateWithAddress(reinterpret_cast<sockaddr*>(&sin));
  }
  if (inet_pton(AF_INET6, hostName.c_str(), &v6) == 1) {
    sockaddr_in6 sin6{};
    sin6.sin6_family = AF_INET6;
    sin6.sin6_addr = v6;
    return CreateWithAddress(reinterpret_cast<sockaddr*>(&sin6));
  }
  // The target keeps its default anyRoute, so GetFlags will look for a default route.
  return MakeReachability([&](int q, int w) {
    return std::shared_ptr<Reachability>(new Reachability(q, w, std::move(target)));
  });
}

std::shared_ptr<Reachability> Reachability::CreateWithAddress(const sockaddr* address) {
  if (!address) return nullptr;
  auto target = std::make_unique<Target>();
  if (address->sa_family == AF_INET) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(address);
    memcpy(&target->address, sin, sizeof(sockaddr_in));
    target->anyRoute = sin->sin_addr.s_addr == INADDR_ANY;
  } else if (address->sa_family == AF_INET6) {
    memcpy(&target->address, address, sizeof(sockaddr_in6));
    target->anyRoute = false;
  } else {
    return nullptr;
  }
  return MakeReachability([&](int q, int w) {
    return std::shared_ptr<Reachability>(new Reachability(q, w, std::move(target)));
  });
}

bool Reachability::GetFlags(uint32_t* flags) {
  if (!flags) return false;
  // Held across both exchanges, so concurrent callers cannot take each other's replies, and seq_
  // needs no lock of its own.
  std::lock_guard<std::mutex> lock(queryMutex_);
  auto links = DumpLinks(querySocket_, ++seq_);
  if (!links) return false;
  uint32_t result = 0;
  if (target_->anyRoute) {
    auto request = NewRequest(RTM_GETROUTE, NLM_F_DUMP, sizeof(rtmsg));
    auto replies = Exchange(querySocket_, std::move(request), ++seq_);
    if (!replies) return false;
    for (const auto& reply : *replies) {
      const auto* msg = reinterpret_cast<const nlmsghdr*>(reply.data());
      if (msg->nlmsg_type != RTM_NEWROUTE || msg->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) continue;
      RouteInfo route = ReadRoute(msg);
      // A destination length of 0 marks a default route. Only the main table counts here, because
      // a dump lists the routes of every table.
      if (route.dstLen != 0 || route.type != RTN_UNICAST || route.table != RT_TABLE_MAIN) continue;
      if (!LinkUsable(*links, route.oif)) continue;
      // Plain assignment drops the flags of an earlier route. With wwan0 first the result is
      // 0x40002 and the search goes on; a later default route through eth0 resets it to 0x2 and
      // ends the loop. If no such route follows, 0x40002 stands.
      result = kReachabilityFlagsReachable;
      if (IsWwan(*links, route.oif)) result |= kReachabilityFlagsIsWWAN;
      if (!(result & kReachabilityFlagsIsWWAN)) break;  // prefer a non-cellular default route
    }
  } else {
    const bool v4 = target_->address.ss_family == AF_INET;
    auto request = NewRequest(RTM_GETROUTE, 0, sizeof(rtmsg));
    auto* rtm = static_cast<rtmsg*>(NLMSG_DATA(reinterpret_cast<nlmsghdr*>(request.data())));
    // Fill the fixed part before AddAttribute, which may move the buffer and leave rtm dangling.
    rtm->rtm_family = target_->address.ss_family;
    // A full-length prefix asks about exactly one address.
    rtm->rtm_dst_len = v4 ? 32 : 128;
    if (v4) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(&target_->address);
      AddAttribute(request, RTA_DST, &sin->sin_addr, sizeof(sin->sin_addr));
    } else {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&target_->address);
      AddAttribute(request, RTA_DST, &sin6->sin6_addr, sizeof(sin6->sin6_addr));
    }
    auto replies = Exchange(querySocket_, std::move(request), ++seq_);
    if (!replies) return false;
    for (const auto& reply : *replies) {
      const auto* msg = reinterpret_cast<const nlmsghdr*>(reply.data());
      if (msg->nlmsg_type != RTM_NEWROUTE || msg->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) continue;
      RouteInfo route = ReadRoute(msg);
      // The table is not checked here: the kernel has already chosen the route, and one to the
      // machine's own address does not come from the main table.
      if (route.type != RTN_UNICAST && route.type != RTN_LOCAL) continue;
      if (!LinkUsable(*links, route.oif)) continue;
      result = kReachabilityFlagsReachable;
      // The machine's own address gives 0x2 + 0x10000 + 0x20000 = 0x30002 on an ordinary
      // interface.
      if (route.type == RTN_LOCAL) result |= kReachabilityFlagsIsLocalAddress | kReachabilityFlagsIsDirect;
      // Without a gateway the destination is on the link itself.
      if (route.type == RTN_UNICAST && !route.hasGateway) result |= kReachabilityFlagsIsDirect;
      if (IsWwan(*links, route.oif)) result |= kReachabilityFlagsIsWWAN;
    }
  }
  *flags = result;
  return true;
}

bool Reachability::SetCallback(Callback callback) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  callback_ = std::move(callback);
  return true;
}

bool Reachability::ScheduleWithQueue(std::shared_ptr<dispatch::DispatchQueue> queue) {
  std::lock_guard<std::mutex> lock(watchMutex_);
  if (!queue || watch_) return false;
  auto watch = std::make_unique<Watch>(watchSocket_, weak_from_this(), std::move(queue));
  // Set before Start, which already posts the first delivery; Deliver would drop that one if it
  // ran while the flag was still false.
  scheduled_ = true;
  if (!watch->Start()) {
    scheduled_ = false;
    return false;
  }
  watch_ = std::move(watch);
  return true;
}

bool Reachability::Unschedule() {
  // Declared outside the locked block, so that it is destroyed after the mutex has been released.
  std::unique_ptr<Watch> watch;
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (!watch_) return false;
    scheduled_ = false;
    watch = std::move(watch_);
  }
  return true;  // the watch thread is joined here, outside the lock
}

void Reachability::Deliver() {
  if (!scheduled_) return;
  Callback callback;
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    // Copied so that the callback runs without the mutex and may itself call SetCallback.
    callback = callback_;
  }
  if (!callback) return;
  uint32_t flags = 0;
  // When the tables cannot be read, this delivery is skipped and the callback is not given made-up
  // flags.
  if (!GetFlags(&flags)) return;
  callback(flags);
}

}  // namespace platform::net
