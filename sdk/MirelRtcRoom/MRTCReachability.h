#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::net {
class Reachability;
}

class MRTCReachability;

enum MRTCNetworkStatus : int64_t {
  MRTCNotReachable = 0,
  MRTCReachableViaWiFi = 1,
  MRTCReachableViaWWAN = 2,
};

class MRTCReachabilityDelegate {
 public:
  virtual ~MRTCReachabilityDelegate() = default;
  // reachable: the current status is not NotReachable. On the main queue.
  virtual void reachability(MRTCReachability& reachability, bool reachable) = 0;
};

// Watches whether the network can be reached and tells its delegate at every change of the
// reachability flags. Callbacks arrive on the main queue (the main run loop). Created and
// started by the room facade on the main thread at its first login.
class MRTCReachability : public std::enable_shared_from_this<MRTCReachability> {
 public:
  // Null when the platform refuses to make a target.
  static std::shared_ptr<MRTCReachability> reachabilityWithHostName(const std::string& hostName);
  static std::shared_ptr<MRTCReachability> reachabilityWithAddress(const sockaddr* hostAddress);
  // The IPv4 address 0.0.0.0: any route to the internet.
  static std::shared_ptr<MRTCReachability> reachabilityForInternetConnection();
  // "NotReachable", "ReachableViaWiFi", "ReachableViaWWAN"; nullopt for other values.
  static std::optional<std::string> dumpNetworkStatus(int64_t status);

  ~MRTCReachability();

  bool startNotifier();
  void stopNotifier();
  MRTCNetworkStatus currentReachabilityStatus();
  static MRTCNetworkStatus networkStatusForFlags(uint32_t flags);
  bool connectionRequired();

  std::shared_ptr<MRTCReachabilityDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MRTCReachabilityDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  uint32_t prevFlags() const { return prevFlags_; }
  void setPrevFlags(uint32_t flags) { prevFlags_ = flags; }

  // The platform's change callback (the main queue); public for the platform glue and tests.
  void onFlagsChanged(uint32_t flags);

 private:
  explicit MRTCReachability(std::shared_ptr<platform::net::Reachability> target);

  std::shared_ptr<platform::net::Reachability> reachabilityRef_;
  uint32_t prevFlags_ = 0xFFFFFFFFu;  // so that the first callback always differs
  std::weak_ptr<MRTCReachabilityDelegate> delegate_;
};
