/*
 * Posts notifications and records which observers receive them, filtered by name and by sender
 * address. Observers without a queue run inside the post call, so their results can be checked
 * straight away. An observer with a queue gets its block there and needs RunLoop to be pumped.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/run_loop.h"

namespace platform::foundation {
namespace {

using namespace std::chrono_literals;

TEST(NotificationCenter, DeliversByNameAndSenderOnThePostingThread) {
  NotificationCenter center;
  // Only the addresses are used, as sender identities; the values are never read.
  int sender_a, sender_b;
  std::vector<std::string> got;
  center.addObserverForName("Changed", nullptr, nullptr, [&](const Notification& n) {
    got.push_back("any:" + n.userInfo["v"].asString());
  });
  center.addObserverForName("Changed", &sender_a, nullptr, [&](const Notification& n) {
    got.push_back("a:" + n.userInfo["v"].asString());
  });
  // An empty name matches every notification, and a null sender matches any sender.
  center.addObserverForName("", nullptr, nullptr,
                            [&](const Notification& n) { got.push_back("all:" + n.name); });
  Json::Value info;
  info["v"] = "1";
  center.postNotificationName("Changed", &sender_b, info);
  center.postNotificationName("Other");
  // Observers are called in the order they were added. The post from sender_b skips the observer
  // bound to sender_a, and "Other" reaches only the one with the empty name.
  EXPECT_EQ(got, (std::vector<std::string>{"any:1", "all:Changed", "all:Other"}));
  got.clear();
  center.postNotificationName("Changed", &sender_a, info);
  EXPECT_EQ(got, (std::vector<std::string>{"any:1", "a:1", "all:Changed"}));
}

TEST(NotificationCenter, QueuedObserverRunsOnTheMainQueueAndNotAfterRemoval) {
  NotificationCenter center;
  std::atomic<int> delivered{0};
  std::atomic<bool> on_main{false};
  auto token = center.addObserverForName("Tick", nullptr, dispatch::DispatchQueue::Main(),
                                         [&](const Notification&) {
                                           on_main = dispatch::RunLoop::isMainThread();
                                           ++delivered;
                                         });
  // Posting from another thread means that on_main can only become true through the queue hop.
  std::thread([&] { center.postNotificationName("Tick"); }).join();
  EXPECT_TRUE(dispatch::RunLoop::runUntil([&] { return delivered == 1; }, 5s));
  EXPECT_TRUE(on_main);
  center.postNotificationName("Tick");  // queued, not yet run
  // Removal must also stop a delivery that is already queued, so delivered stays at 1 through both
  // pumps below.
  center.removeObserver(token);
  dispatch::RunLoop::runPending();
  center.postNotificationName("Tick");
  dispatch::RunLoop::runPending();
  EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace platform::foundation
