/*
 * Checks ordering and re-entrancy of a serial queue wrapper: work submitted from the queue itself
 * runs inline, while work from other threads waits its turn. Semaphores hold a block in place, so
 * the order is forced and not left to timing. An empty syncQueue serves as a drain: it returns
 * after the blocks queued earlier have run, and the test can then read the locals they wrote.
 */
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/semaphore.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::Semaphore;

TEST(RtcDispatcherQ, LabelIsThePrefixFollowedByTheName) {
  RtcDispatcherQ q("pub");
  EXPECT_EQ(q.getDispatchQueue()->label(), std::string(RtcDispatcherQ::kLabelPrefix) + "pub");
  EXPECT_EQ(q.name(), "pub");
  q.setName("other");
  EXPECT_EQ(q.name(), "other");
  EXPECT_TRUE(q.getDispatchQueue()->IsSerial());
}

TEST(RtcDispatcherQ, SyncFromItsOwnQueueRunsInlineWithoutDeadlock) {
  RtcDispatcherQ q("pub");
  std::vector<int> order;  // only touched on the queue
  std::thread::id outer_thread, inner_thread;
  q.syncQueue([&] {
    outer_thread = std::this_thread::get_id();
    order.push_back(1);
    q.syncQueue([&] {
      inner_thread = std::this_thread::get_id();
      order.push_back(2);
    });
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(outer_thread, inner_thread);
  EXPECT_NE(outer_thread, std::this_thread::get_id());
}

TEST(RtcDispatcherQ, AsyncFromItsOwnQueueRunsBeforeReturningAheadOfWaitingBlocks) {
  RtcDispatcherQ q("sub");
  std::vector<std::string> order;
  Semaphore go;
  q.asyncQueue([&] {
    // Holds the queue until the second block is waiting behind this one, so "inner" has queued
    // work to overtake.
    go.Wait();
    order.push_back("outer-start");
    q.asyncQueue([&] { order.push_back("inner"); });
    order.push_back("outer-end");
  });
  q.asyncQueue([&] { order.push_back("queued-later"); });
  go.Signal();
  q.syncQueue([] {});
  EXPECT_EQ(order, (std::vector<std::string>{"outer-start", "inner", "outer-end", "queued-later"}));
}

TEST(RtcDispatcherQ, AsyncFromAnotherThreadReturnsBeforeTheBlockRuns) {
  RtcDispatcherQ q("pub");
  Semaphore release;
  std::atomic<bool> ran{false};
  q.asyncQueue([&] {
    release.Wait();
    ran = true;
  });
  // The block cannot get past Wait yet, so ran is false here however the threads are scheduled.
  EXPECT_FALSE(ran);
  release.Signal();
  q.syncQueue([] {});
  EXPECT_TRUE(ran);
}

TEST(RtcDispatcherQ, KeepsOrderAcrossThreads) {
  RtcDispatcherQ q("pub");
  constexpr int kThreads = 4, kEach = 100;
  // Plain ints are enough, since until the drain only blocks on the serial queue touch them.
  // Starting at -1 lets block 0 satisfy last[t] == i - 1.
  std::vector<int> last(kThreads, -1);
  std::atomic<bool> in_order{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        q.asyncQueue([&, t, i] {
          if (last[t] != i - 1) in_order = false;
          last[t] = i;
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  q.syncQueue([] {});  // the drain a session does before letting go
  EXPECT_TRUE(in_order);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(last[t], kEach - 1);
}

TEST(RtcDispatcherQ, TwoQueuesWithTheSameNameAreIndependent) {
  RtcDispatcherQ a("pub");
  RtcDispatcherQ b("pub");
  // Both start opposite to the expected result, so a block that never ran would fail the checks.
  bool a_current = false, b_current = true;
  a.syncQueue([&] {
    a_current = a.isCurrentQueue();
    b_current = b.isCurrentQueue();
  });
  EXPECT_TRUE(a_current);
  EXPECT_FALSE(b_current);
  EXPECT_FALSE(a.isCurrentQueue());
  // Sync from a onto b really goes to b's queue and comes back.
  std::thread::id on_b;
  a.syncQueue([&] { b.syncQueue([&] { on_b = std::this_thread::get_id(); }); });
  EXPECT_NE(on_b, std::thread::id());
}

}  // namespace
