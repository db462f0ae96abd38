/*
 * Runs repeating and one-shot timers on simulated time and checks when they fire, on which thread,
 * and how long the proxy lives. The fixture installs a SimulatedClock, and a test first advances
 * that clock and then drains the main run loop, because advancing alone only makes a firing due.
 * Callbacks capture locals by reference, so the repeating proxies are invalidated before their
 * test ends.
 */
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using platform::dispatch::ScopedClock;
using platform::dispatch::SimulatedClock;

class RTCTimerProxyTest : public ::testing::Test {
 protected:
  std::shared_ptr<SimulatedClock> clock_ = std::make_shared<SimulatedClock>();
  // Built from clock_, so clock_ must stay declared above it: members are initialized in
  // declaration order.
  ScopedClock scoped_{clock_};
};

TEST_F(RTCTimerProxyTest, KeepAliveIntervalFiresThreeTimesInThirtySeconds) {
  int fired = 0;
  auto proxy = RTCTimerProxy::initWithInterval(10, true, [&] { ++fired; });
  clock_->AdvanceBy(9999ms);
  RunLoop::runPending();
  EXPECT_EQ(fired, 0);  // the first firing is one interval after creation
  // Brings the total to exactly 30 s, which makes the firings at 10, 20 and 30 s due.
  clock_->AdvanceBy(30s - 9999ms);
  EXPECT_TRUE(RunLoop::runUntil([&] { return fired == 3; }, 5s));
  RunLoop::runPending();
  EXPECT_EQ(fired, 3);
  proxy->invalidate();
}

TEST_F(RTCTimerProxyTest, CreatedOnABackgroundThreadFiresOnTheMainThread) {
  std::shared_ptr<RTCTimerProxy> proxy;
  std::atomic<int> fired{0};
  std::atomic<bool> on_main{false};
  // The join comes before the clock moves, so proxy is fully written when the main thread goes on
  // to use it.
  std::thread([&] {
    proxy = RTCTimerProxy::initWithInterval(0.5, true, [&] {
      on_main = RunLoop::isMainThread();
      ++fired;
    });
  }).join();
  clock_->AdvanceBy(500ms);
  EXPECT_TRUE(RunLoop::runUntil([&] { return fired == 1; }, 5s));
  EXPECT_TRUE(on_main);
  proxy->invalidate();
}

TEST_F(RTCTimerProxyTest, NeverFiresAfterInvalidateEvenWhenAFiringIsDue) {
  int fired = 0;
  auto proxy = RTCTimerProxy::initWithInterval(5, true, [&] { ++fired; });
  clock_->AdvanceBy(5s);  // a firing now waits on the main queue
  proxy->invalidate();
  proxy->invalidate();  // twice is harmless
  RunLoop::runPending();
  clock_->AdvanceBy(20s);
  RunLoop::runPending();
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(proxy->isValid());
}

TEST_F(RTCTimerProxyTest, OneShotFiresOnceAndLetsGo) {
  int fired = 0;
  std::weak_ptr<RTCTimerProxy> weak;
  {
    auto proxy = RTCTimerProxy::initWithInterval(1, false, [&] { ++fired; });
    weak = proxy;
  }
  EXPECT_FALSE(weak.expired());  // scheduled: the run loop keeps it
  clock_->AdvanceBy(1s);
  EXPECT_TRUE(RunLoop::runUntil([&] { return fired == 1; }, 5s));
  clock_->AdvanceBy(5s);
  RunLoop::runPending();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(weak.expired());
}

TEST_F(RTCTimerProxyTest, ForgottenRepeatingProxyKeepsFiringAndFindsItsOwnerGone) {
  struct Owner {
    int ticks = 0;
  };
  auto owner = std::make_shared<Owner>();
  std::weak_ptr<Owner> weak_owner = owner;
  int fired_without_owner = 0;
  // Only a weak reference is kept, so after this statement the scheduled timer alone keeps the
  // proxy alive. The callback holds its owner weakly as well and does not prolong its life.
  std::weak_ptr<RTCTimerProxy> weak_proxy =
      RTCTimerProxy::initWithInterval(1, true, [&, weak_owner] {
        if (auto o = weak_owner.lock()) {
          ++o->ticks;
        } else {
          ++fired_without_owner;
        }
      });
  clock_->AdvanceBy(1s);
  EXPECT_TRUE(RunLoop::runUntil([&] { return owner->ticks == 1; }, 5s));
  owner.reset();
  clock_->AdvanceBy(2s);
  EXPECT_TRUE(RunLoop::runUntil([&] { return fired_without_owner == 2; }, 5s));
  ASSERT_FALSE(weak_proxy.expired());
  // Once the temporary from lock() is gone, invalidation must have released the last strong
  // reference.
  weak_proxy.lock()->invalidate();
  EXPECT_TRUE(weak_proxy.expired());
}

}  // namespace
