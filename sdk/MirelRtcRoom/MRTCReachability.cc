/*
 * Wraps a platform reachability target: factories create it, flags are turned into a network
 * status, and flag changes are passed to a weakly held delegate. startNotifier installs the
 * callback and then schedules it on the main queue; the destructor unschedules it.
 */
#include "sdk/MirelRtcRoom/MRTCReachability.h"

#include <netinet/in.h>

#include <cstring>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/reachability.h"

using platform::net::Reachability;

std::shared_ptr<MRTCReachability> MRTCReachability::reachabilityWithHostName(
    const std::string& hostName) {
  auto target = Reachability::CreateWithName(hostName);
  if (!target) return nullptr;
  return std::shared_ptr<MRTCReachability>(new MRTCReachability(std::move(target)));
}

std::shared_ptr<MRTCReachability> MRTCReachability::reachabilityWithAddress(
    const sockaddr* hostAddress) {
  auto target = Reachability::CreateWithAddress(hostAddress);
  if (!target) return nullptr;
  return std::shared_ptr<MRTCReachability>(new MRTCReachability(std::move(target)));
}

std::shared_ptr<MRTCReachability> MRTCReachability::reachabilityForInternetConnection() {
  sockaddr_in zero;
  memset(&zero, 0, sizeof(zero));
  zero.sin_family = AF_INET;
  return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

std::optional<std::string> MRTCReachability::dumpNetworkStatus(int64_t status) {
  switch (status) {
    case MRTCNotReachable:
      return "NotReachable";
    case MRTCReachableViaWiFi:
      return "ReachableViaWiFi";
    case MRTCReachableViaWWAN:
      return "ReachableViaWWAN";
    default:
      return std::nullopt;
  }
}

MRTCReachability::MRTCReachability(std::shared_ptr<Reachability> target)
    : reachabilityRef_(std::move(target)) {}

MRTCReachability::~MRTCReachability() {
  stopNotifier();
}

bool MRTCReachability::startNotifier() {
  // The target is owned by this object, so a strong capture in its callback would form a cycle and
  // the destructor would not run. weak_from_this needs an owning shared_ptr, which the factories
  // provide.
  std::weak_ptr<MRTCReachability> weak = weak_from_this();
  if (!reachabilityRef_->SetCallback([weak](uint32_t flags) {
        if (auto self = weak.lock()) self->onFlagsChanged(flags);
      })) {
    return false;
  }
  return reachabilityRef_->ScheduleWithQueue(platform::dispatch::DispatchQueue::Main());
}

void MRTCReachability::stopNotifier() {
  reachabilityRef_->Unschedule();
}

MRTCNetworkStatus MRTCReachability::currentReachabilityStatus() {
  uint32_t flags = 0;
  // Flags that cannot be read count as not reachable.
  if (!reachabilityRef_->GetFlags(&flags)) return MRTCNotReachable;
  return networkStatusForFlags(flags);
}

MRTCNetworkStatus MRTCReachability::networkStatusForFlags(uint32_t flags) {
  using namespace platform::net;
  if (!(flags & kReachabilityFlagsReachable)) return MRTCNotReachable;
  // Tested before the connection flags, so reachable plus WWAN plus connection required still
  // gives WWAN.
  if (flags & kReachabilityFlagsIsWWAN) return MRTCReachableViaWWAN;
  if (!(flags & kReachabilityFlagsConnectionRequired)) return MRTCReachableViaWiFi;
  // A connection still to be made counts as WiFi if traffic or demand brings it up without the
  // user. Reachable plus required plus on demand gives WiFi; adding intervention required gives
  // NotReachable.
  if ((flags & (kReachabilityFlagsConnectionOnTraffic | kReachabilityFlagsConnectionOnDemand)) &&
      !(flags & kReachabilityFlagsInterventionRequired)) {
    return MRTCReachableViaWiFi;
  }
  return MRTCNotReachable;
}

bool MRTCReachability::connectionRequired() {
  uint32_t flags = 0;
  return reachabilityRef_->GetFlags(&flags) &&
         (flags & platform::net::kReachabilityFlagsConnectionRequired);
}

void MRTCReachability::onFlagsChanged(uint32_t flags) {
  auto delegate = delegate_.lock();
  // Returning before prevFlags_ is stored means the same flags can still be reported once a
  // delegate is set.
  if (!delegate) return;
  // Flags are compared, not statuses, so two different flag sets that both mean WiFi cause two
  // calls.
  if (flags == prevFlags_) return;
  // The status is read afresh from the target, so the delegate hears the present state rather than
  // the one in the callback's flags.
  MRTCNetworkStatus status = currentReachabilityStatus();
  delegate->reachability(*this, status != MRTCNotReachable);
  prevFlags_ = flags;
}
