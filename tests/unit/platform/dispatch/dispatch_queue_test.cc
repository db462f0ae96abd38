/*
 * Checks the ordering, exclusion and delay rules of dispatch queues by having blocks record what
 * they saw and asserting on those records afterwards. An empty Sync or BarrierSync is the usual
 * drain: once it returns, the blocks queued earlier have finished and their captured locals can be
 * read. Tests on the main queue pump RunLoop from the test thread instead, since blocks sent there
 * wait for that pump. Blocks capture locals by reference, so they must have run before the test
 * returns.
 */
#include "platform/dispatch/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/simulated_clock.h"

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;

TEST(DispatchQueueSerial, KeepsEachProducersOrderAndNeverOverlaps) {
  auto queue = DispatchQueue::CreateSerial("order");
  constexpr int kProducers = 4, kBlocks = 200;
  std::vector<std::vector<int>> seen(kProducers);  // touched only on the queue
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kBlocks; ++i) {
        queue->Async([&, p, i] {
          // fetch_add returns the count before the add, so anything but 0 means another block is
          // still between this line and its fetch_sub.
          if (inside.fetch_add(1) != 0) overlapped = true;
          seen[p].push_back(i);
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& t : producers) t.join();
  // The joins only prove that the blocks were queued. This Sync waits until all 800 (4 x 200) have
  // run, which is what allows seen to be read here without a lock.
  queue->Sync([] {});
  EXPECT_FALSE(overlapped);
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(seen[p][i], i);
  }
}

TEST(DispatchQueueSerial, SyncReturnsAfterEarlierBlocksAndItsOwn) {
  auto queue = DispatchQueue::CreateSerial("sync");
  int value = 0;  // written on the queue, read after Sync
  Semaphore gate;
  queue->Async([&] {
    gate.Wait();
    value = 1;
  });
  std::thread opener([&] { gate.Signal(); });
  // In order, value goes 0, 1, 10. Had this block overtaken the one waiting on the gate, it would
  // go 0 * 10 = 0 and then 1, so 10 proves the order as well as the wait.
  queue->Sync([&] { value *= 10; });
  opener.join();
  EXPECT_EQ(value, 10);
}

TEST(DispatchQueueSpecific, VisibleOnlyOnItsOwnQueue) {
  static int key;
  int context = 0;
  // Both queues carry the same label, so a lookup that went by label would wrongly show a's
  // context on b.
  auto a = DispatchQueue::CreateSerial("same");
  auto b = DispatchQueue::CreateSerial("same");
  a->SetSpecific(&key, &context);
  EXPECT_EQ(DispatchQueue::GetCurrentSpecific(&key), nullptr);
  void* on_a = nullptr;
  // Starts non-null so that the nullptr expected below can only come from the block that ran on b.
  void* on_b = &context;
  a->Sync([&] { on_a = DispatchQueue::GetCurrentSpecific(&key); });
  b->Sync([&] { on_b = DispatchQueue::GetCurrentSpecific(&key); });
  EXPECT_EQ(on_a, &context);
  EXPECT_EQ(on_b, nullptr);
  a->SetSpecific(&key, nullptr);
  a->Sync([&] { on_a = DispatchQueue::GetCurrentSpecific(&key); });
  EXPECT_EQ(on_a, nullptr);
}

TEST(DispatchQueueConcurrent, BarrierRunsAloneBetweenItsNeighbours) {
  auto queue = DispatchQueue::CreateConcurrent("barrier");
  std::atomic<int> before_done{0}, after_started{0};
  // The counters never hold -1, so a barrier that did not run would fail both checks.
  std::atomic<int> before_seen_by_barrier{-1}, after_seen_by_barrier{-1};
  std::atomic<int> running{0}, max_running{0};
  Semaphore all_started;
  for (int i = 0; i < 4; ++i) {
    queue->Async([&] {
      int now = ++running;
      int prev = max_running.load();
      // Keeps a maximum without a lock. A failed exchange reloads prev: with now = 3 and prev = 1,
      // a rival that stores 4 first makes prev 4, and the loop ends without writing.
      while (now > prev && !max_running.compare_exchange_weak(prev, now)) {
      }
      all_started.Signal();
      // Holds running up long enough for the blocks to overlap; without the pause each might end
      // before the next began, leaving max_running at 1.
      std::this_thread::sleep_for(20ms);
      --running;
      ++before_done;
    });
  }
  queue->BarrierAsync([&] {
    before_seen_by_barrier = before_done.load();
    after_seen_by_barrier = after_started.load();
  });
  for (int i = 0; i < 4; ++i) queue->Async([&] { ++after_started; });
  // A second barrier drains the four later blocks, so after_started is final when it is checked.
  queue->BarrierSync([] {});
  EXPECT_EQ(before_seen_by_barrier, 4);
  EXPECT_EQ(after_seen_by_barrier, 0);
  EXPECT_EQ(after_started, 4);
  EXPECT_GE(max_running, 2);  // the plain blocks did run side by side
}

TEST(DispatchQueueMain, BlocksFromOtherThreadsRunOnTheMainThreadInOrder) {
  ASSERT_TRUE(RunLoop::isMainThread());
  std::vector<int> order;
  std::atomic<bool> all_on_main{true};
  std::thread producer([&] {
    for (int i = 0; i < 50; ++i) {
      DispatchQueue::Main()->Async([&, i] {
        if (!RunLoop::isMainThread() || DispatchQueue::Current() != DispatchQueue::Main().get())
          all_on_main = false;
        order.push_back(i);
      });
    }
  });
  producer.join();
  // Only main-queue blocks and this predicate touch order, all on the main thread, so the vector
  // needs no lock.
  ASSERT_TRUE(RunLoop::runUntil([&] { return order.size() == 50; }, 5s));
  EXPECT_TRUE(all_on_main);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(DispatchQueueMain, SyncFromAnotherThreadWaitsForThePump) {
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    DispatchQueue::Main()->Sync([] {});
    returned = true;
  });
  // Pump first, join second: the worker is held in Sync until the main thread runs its block, so
  // joining first would hang.
  EXPECT_TRUE(RunLoop::runUntil([&] { return returned.load(); }, 5s));
  worker.join();
}

TEST(DispatchQueueMain, RunStopsWhenAskedFromAnotherThread) {
  // Sent as a block, stop() executes inside run() even if the thread posts it before run() is
  // entered.
  std::thread stopper([] { DispatchQueue::Main()->Async([] { RunLoop::stop(); }); });
  RunLoop::run();
  stopper.join();
  SUCCEED();
}

TEST(DispatchQueueAfter, FollowsTheSimulatedClock) {
  auto clock = std::make_shared<SimulatedClock>();
  ScopedClock scoped(clock);
  auto queue = DispatchQueue::CreateSerial("after");
  std::atomic<int> ran{0};
  queue->AsyncAfter(2s, [&] { ++ran; });
  clock->AdvanceBy(1999ms);
  // Gives a wrongly early block the chance to run before the count is read, so that 0 means not
  // yet due at 1999 of 2000 ms.
  queue->Sync([] {});
  EXPECT_EQ(ran, 0);
  clock->AdvanceBy(1ms);
  queue->Sync([] {});
  EXPECT_EQ(ran, 1);
}

TEST(DispatchQueueAfter, RealClockDelaysWithoutSimulation) {
  auto queue = DispatchQueue::CreateSerial("after-real");
  Semaphore done;
  auto start = std::chrono::steady_clock::now();
  queue->AsyncAfter(30ms, [&] { done.Signal(); });
  ASSERT_TRUE(done.WaitFor(5s));
  // Only the lower bound is tight, because a loaded machine can delay the block by any amount.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(DispatchSemaphore, TimesOutAndCounts) {
  Semaphore sem;
  EXPECT_FALSE(sem.WaitFor(10ms));
  sem.Signal();
  sem.Signal();
  EXPECT_TRUE(sem.WaitFor(0ms));
  EXPECT_TRUE(sem.WaitFor(0ms));
  // Signals sent with nobody waiting are kept: two of them satisfy two zero-length waits, and the
  // third finds the count at 0.
  EXPECT_FALSE(sem.WaitFor(0ms));
}

}  // namespace
}  // namespace platform::dispatch

namespace platform::dispatch {
namespace {

TEST(DispatchQueueDeathTest, SyncOntoTheQueueItRunsOnAborts) {
  // This style re-executes the test binary for the death statement instead of running it straight
  // after a fork, which matters once the process has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto queue = DispatchQueue::CreateSerial("self");
        queue->Sync([&] { queue->Sync([] {}); });
      },
      "would dead-lock");
  EXPECT_DEATH(DispatchQueue::Main()->Sync([] {}), "would dead-lock");
}

TEST(DispatchQueueConcurrent, NeverRunsMoreThanItsWidth) {
  auto queue = DispatchQueue::CreateConcurrent("narrow", 2);
  std::atomic<int> running{0}, max_running{0}, done{0};
  for (int i = 0; i < 8; ++i) {
    queue->Async([&] {
      int now = ++running;
      int prev = max_running.load();
      while (now > prev && !max_running.compare_exchange_weak(prev, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --running;
      ++done;
    });
  }
  queue->BarrierSync([] {});
  EXPECT_EQ(done, 8);
  // Equality tests both directions: 3 would break the width limit, while 1 would mean the blocks
  // never ran in parallel.
  EXPECT_EQ(max_running, 2);
}

TEST(DispatchQueueConcurrent, SyncFromItsOwnBlockRunsInPlace) {
  auto queue = DispatchQueue::CreateConcurrent("nested");
  bool inner = false;
  // The same nesting on a serial queue aborts; here the inner block has to finish before the outer
  // Sync returns.
  queue->Sync([&] { queue->Sync([&] { inner = true; }); });
  EXPECT_TRUE(inner);
}

}  // namespace
}  // namespace platform::dispatch
