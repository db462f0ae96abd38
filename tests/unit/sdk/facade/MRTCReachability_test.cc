/*
 * Tests network reachability in two ways: the pure mapping from flag bits to a status, and live
 * monitors that watch routes inside a separate network namespace. Monitors are created through
 * NetnsThread so that they see the namespace's routes and not the host's, and Ip() changes those
 * routes. Reports arrive on the main run loop, so a test has to pump it before it can see one.
 * Tests that need a namespace skip themselves if none can be made.
 */
#include "sdk/MirelRtcRoom/MRTCReachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "tests/unit/sdk/facade/netns_thread.h"

using namespace platform::net;
using platform::dispatch::RunLoop;

namespace {

// The reachable bit is a precondition, so the WWAN bit alone gives not reachable. A required
// connection cancels reachability unless it can come up on demand or on traffic, and required
// intervention cancels it again.
TEST(MRTCReachabilityTest, StatusForFlags) {
  struct Case {
    uint32_t flags;
    MRTCNetworkStatus status;
  } cases[] = {
      {0, MRTCNotReachable},
      {kReachabilityFlagsIsWWAN, MRTCNotReachable},
      {kReachabilityFlagsReachable, MRTCReachableViaWiFi},
      {kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN, MRTCReachableViaWWAN},
      {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired, MRTCNotReachable},
      {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired |
           kReachabilityFlagsConnectionOnDemand,
       MRTCReachableViaWiFi},
      {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired |
           kReachabilityFlagsConnectionOnTraffic,
       MRTCReachableViaWiFi},
      {kReachabilityFlagsReachable | kReachabilityFlagsConnectionRequired |
           kReachabilityFlagsConnectionOnDemand | kReachabilityFlagsInterventionRequired,
       MRTCNotReachable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MRTCReachability::networkStatusForFlags(c.flags), c.status) << c.flags;
  }
  EXPECT_EQ(MRTCReachability::dumpNetworkStatus(2), "ReachableViaWWAN");
  EXPECT_EQ(MRTCReachability::dumpNetworkStatus(0), "NotReachable");
  // A number with no matching status gives no name at all, so callers have to handle nullopt.
  EXPECT_EQ(MRTCReachability::dumpNetworkStatus(3), std::nullopt);
}

// Stores each report together with the status read inside the callback, so a test can check that
// the two agree at that moment. Both vectors grow by one entry per report.
struct Recorder : MRTCReachabilityDelegate {
  std::vector<bool> reports;
  std::vector<int64_t> statuses;
  void reachability(MRTCReachability& r, bool reachable) override {
    reports.push_back(reachable);
    statuses.push_back(r.currentReachabilityStatus());
  }
};

bool PumpUntil(const std::function<bool()>& predicate) {
  return RunLoop::runUntil(predicate, std::chrono::seconds(10));
}

// The monitor in a namespace of its own: a default route over a veth link appears and goes
// again, and each change of the routing table reaches the delegate on the main queue.
TEST(MRTCReachabilityTest, ReportsRouteChangesInNetworkNamespace) {
  facade_test::NetnsThread ns;
  if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace";
  // Runs on the namespace thread because a Linux socket belongs to the network namespace of the
  // thread that opens it.
  auto monitor = ns.Run([] { return MRTCReachability::reachabilityWithHostName("rtc.example.net"); });
  ASSERT_TRUE(monitor);
  auto recorder = std::make_shared<Recorder>();
  // Set before the notifier starts, because the first report comes without any route change and
  // could otherwise be missed.
  monitor->setDelegate(recorder);
  ASSERT_TRUE(monitor->startNotifier());

  // The first report always comes, here with only loopback: not reachable.
  ASSERT_TRUE(PumpUntil([&] { return !recorder->reports.empty(); }));
  EXPECT_FALSE(recorder->reports[0]);
  EXPECT_EQ(monitor->currentReachabilityStatus(), MRTCNotReachable);

  ASSERT_TRUE(ns.Ip("link add d0 type veth peer name d0p"));
  ASSERT_TRUE(ns.Ip("addr add 10.77.0.2/24 dev d0"));
  ASSERT_TRUE(ns.Ip("link set d0p up"));
  ASSERT_TRUE(ns.Ip("link set d0 up"));
  ASSERT_TRUE(ns.Ip("route add default via 10.77.0.1 dev d0"));
  // Looks at the latest report, since the single steps above may cause reports of their own.
  ASSERT_TRUE(PumpUntil([&] { return !recorder->reports.empty() && recorder->reports.back(); }));
  EXPECT_EQ(recorder->statuses.back(), MRTCReachableViaWiFi);

  // Linux drops the routes through an interface that goes down, so this also removes the default
  // route. That is why the route is added again further on.
  ASSERT_TRUE(ns.Ip("link set d0 down"));
  ASSERT_TRUE(PumpUntil([&] { return !recorder->reports.back(); }));
  EXPECT_EQ(monitor->currentReachabilityStatus(), MRTCNotReachable);

  // Stopped: later changes are not reported.
  monitor->stopNotifier();
  size_t seen = recorder->reports.size();
  ASSERT_TRUE(ns.Ip("link set d0 up"));
  ASSERT_TRUE(ns.Ip("route add default via 10.77.0.1 dev d0"));
  // There is no event to wait for when nothing should happen, so the loop runs for a fixed 200 ms
  // with a predicate that never holds.
  RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(recorder->reports.size(), seen);
  ns.Run([&monitor] { monitor.reset(); });
}

TEST(MRTCReachabilityTest, AddressTargetsInNetworkNamespace) {
  facade_test::NetnsThread ns;
  if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace";
  sockaddr_in loop{};
  loop.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &loop.sin_addr);
  sockaddr_in far{};
  far.sin_family = AF_INET;
  inet_pton(AF_INET, "10.78.0.9", &far.sin_addr);
  auto local = ns.Run([&] { return Reachability::CreateWithAddress(reinterpret_cast<sockaddr*>(&loop)); });
  auto remote = ns.Run([&] { return Reachability::CreateWithAddress(reinterpret_cast<sockaddr*>(&far)); });
  auto internet = ns.Run([] { return MRTCReachability::reachabilityForInternetConnection(); });
  ASSERT_TRUE(local && remote && internet);
  uint32_t flags = 0;
  ASSERT_TRUE(local->GetFlags(&flags));
  EXPECT_TRUE(flags & kReachabilityFlagsReachable);
  EXPECT_TRUE(flags & kReachabilityFlagsIsLocalAddress);
  ASSERT_TRUE(remote->GetFlags(&flags));
  EXPECT_EQ(flags, 0u);

  ASSERT_TRUE(ns.Ip("link add wwan0 type veth peer name wwan0p"));
  ASSERT_TRUE(ns.Ip("addr add 10.78.0.2/24 dev wwan0"));
  ASSERT_TRUE(ns.Ip("link set wwan0p up"));
  ASSERT_TRUE(ns.Ip("link set wwan0 up"));
  ASSERT_TRUE(remote->GetFlags(&flags));
  EXPECT_EQ(flags & (kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN | kReachabilityFlagsIsDirect),
            kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN | kReachabilityFlagsIsDirect);
  EXPECT_EQ(internet->currentReachabilityStatus(), MRTCNotReachable);  // no default route yet
  ASSERT_TRUE(ns.Ip("route add default via 10.78.0.1 dev wwan0"));
  EXPECT_EQ(internet->currentReachabilityStatus(), MRTCReachableViaWWAN);
  EXPECT_FALSE(internet->connectionRequired());
}

// A family without IP routes, a null address and an empty host name each give a null monitor, so
// callers must check the result before use.
TEST(MRTCReachabilityTest, UnusableAddressFamilyHasNoMonitor) {
  sockaddr unix_addr{};
  unix_addr.sa_family = AF_UNIX;
  EXPECT_EQ(MRTCReachability::reachabilityWithAddress(&unix_addr), nullptr);
  EXPECT_EQ(MRTCReachability::reachabilityWithAddress(nullptr), nullptr);
  EXPECT_EQ(MRTCReachability::reachabilityWithHostName(""), nullptr);
}

}  // namespace
