/*
 * Drives timers mostly on a simulated clock, where advancing time makes firings due and pumping
 * RunLoop delivers them to the main queue. The counts are therefore exact and the tests need no
 * real waiting. One case uses the real clock on a serial queue, and the last checks that a
 * once-token admits a single run across threads.
 */
#include "platform/dispatch/timer_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/once.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;

TEST(DispatchTimerSource, RepeatingTenSecondsFiresThreeTimesInThirtySimulatedSeconds) {
  auto clock = std::make_shared<SimulatedClock>();
  ScopedClock scoped(clock);
  int fired = 0;  // main thread only
  auto timer = TimerSource::Create(DispatchQueue::Main());
  timer->SetTimer(10s, 10s);
  timer->SetEventHandler([&] { ++fired; });
  timer->Resume();
  auto real_start = std::chrono::steady_clock::now();
  clock->AdvanceBy(30s);
  EXPECT_TRUE(RunLoop::runUntil([&] { return fired == 3; }, 5s));
  // The wait above stops as soon as the count is 3, so this extra pump exposes a surplus fourth
  // firing.
  RunLoop::runPending();
  EXPECT_EQ(fired, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, 5s);
  // Simulated time is now 39 s; the firings were due at 10, 20 and 30 s and the next is due at 40
  // s.
  clock->AdvanceBy(9s);
  RunLoop::runPending();
  EXPECT_EQ(fired, 3);
  timer->Cancel();
}

TEST(DispatchTimerSource, CreatedOffTheMainThreadFiresOnIt) {
  auto clock = std::make_shared<SimulatedClock>();
  ScopedClock scoped(clock);
  std::shared_ptr<TimerSource> timer;
  std::atomic<bool> on_main{false};
  std::atomic<int> fired{0};
  std::thread creator([&] {
    timer = TimerSource::Create(DispatchQueue::Main());
    timer->SetTimer(500ms, 0s);
    timer->SetEventHandler([&] {
      on_main = RunLoop::isMainThread();
      ++fired;
    });
    timer->Resume();
  });
  // The join makes the timer pointer written by the creator thread visible here and ensures Resume
  // has run before the clock moves.
  creator.join();
  clock->AdvanceBy(500ms);
  EXPECT_TRUE(RunLoop::runUntil([&] { return fired == 1; }, 5s));
  EXPECT_TRUE(on_main);
  clock->AdvanceBy(5s);  // one-shot
  RunLoop::runPending();
  EXPECT_EQ(fired, 1);
}

TEST(DispatchTimerSource, NoFiringAfterCancelEvenWhenAlreadyDue) {
  auto clock = std::make_shared<SimulatedClock>();
  ScopedClock scoped(clock);
  int fired = 0;
  auto timer = TimerSource::Create(DispatchQueue::Main());
  timer->SetTimer(1s, 1s);
  timer->SetEventHandler([&] { ++fired; });
  timer->Resume();
  clock->AdvanceBy(3s);  // three firings queued on the main queue, none run yet
  // Cancel has to suppress the firings already queued as well as the later ones, and the clock
  // must keep no entry for the timer.
  timer->Cancel();
  RunLoop::runPending();
  clock->AdvanceBy(3s);
  RunLoop::runPending();
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(clock->PendingCount(), 0u);
}

TEST(DispatchTimerSource, RealClockTimerOnASerialQueue) {
  auto queue = DispatchQueue::CreateSerial("timer");
  std::atomic<int> fired{0};
  auto timer = TimerSource::Create(queue);
  timer->SetTimer(5ms, 5ms);
  timer->SetEventHandler([&] { ++fired; });
  timer->Resume();
  while (fired < 3) std::this_thread::sleep_for(1ms);
  timer->Cancel();
  // A handler may still be running when Cancel returns to this thread; the drain lets it finish,
  // so the count taken next is final.
  queue->Sync([] {});
  int after_cancel = fired;
  std::this_thread::sleep_for(20ms);
  queue->Sync([] {});
  EXPECT_EQ(fired, after_cancel);
}

TEST(DispatchOnce, RunsExactlyOnceAcrossThreads) {
  OnceToken token;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { DispatchOnce(token, [&] { ++runs; }); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace platform::dispatch
