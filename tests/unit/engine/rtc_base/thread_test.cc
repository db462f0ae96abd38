/*
 * Checks the thread class as a task queue: order and delay of posted tasks, blocking calls,
 * stopping, and pumping by the caller. Most tests start a real thread and use a Latch to wait for
 * its tasks; the last one never calls Start and runs the queue on the test thread. Tasks capture
 * locals by reference, so a test must wait for them before it returns.
 */
#include "engine/rtc_base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/rtc_base/time_utils.h"

namespace rtc {
namespace {

// Waits for `n` notifications.
class Latch {
 public:
  explicit Latch(int n) : n_(n) {}
  void CountDown() {
    std::lock_guard<std::mutex> l(m_);
    // Notifying under the lock keeps a waiter from returning, and destroying the Latch, while
    // notify_all is still running.
    if (--n_ <= 0) cv_.notify_all();
  }
  bool Wait(int ms = 5000) {
    std::unique_lock<std::mutex> l(m_);
    // The predicate covers a count that reached zero before Wait was called. A timeout returns
    // false.
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return n_ <= 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int n_;
};

TEST(ThreadTest, RunsPostedTasksInOrderOnItself) {
  auto t = Thread::Create();
  t->SetName("worker");
  ASSERT_TRUE(t->Start());
  // Needs no lock: only `t` writes to it, and the test reads it after the Latch has handed over.
  std::vector<int> order;
  Latch done(1);
  for (int i = 0; i < 100; ++i) {
    t->PostTask([&, i] {
      EXPECT_TRUE(t->IsCurrent());
      EXPECT_EQ(Thread::Current(), t.get());
      order.push_back(i);
      if (i == 99) done.CountDown();
    });
  }
  ASSERT_TRUE(done.Wait());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(t->IsCurrent());
}

TEST(ThreadTest, DelayedTasksRunByDueTimeAndNotBefore) {
  auto t = Thread::Create();
  t->Start();
  std::vector<int> order;
  Latch done(3);
  // Taken before posting. Both times are cut to whole milliseconds, and a real gap of 10 ms or
  // more still gives a difference of at least 10.
  const int64_t start = SystemTimeNanos() / kNumNanosecsPerMillisec;
  int64_t ran_at = 0;
  // Posted in the reverse of the due order, so the expected result can't come from queue order.
  t->PostDelayedTask([&] { order.push_back(30); done.CountDown(); }, 30);
  t->PostDelayedTask(
      [&] {
        order.push_back(10);
        ran_at = SystemTimeNanos() / kNumNanosecsPerMillisec;
        done.CountDown();
      },
      10);
  t->PostTask([&] { order.push_back(0); done.CountDown(); });
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(order, (std::vector<int>{0, 10, 30}));
  EXPECT_GE(ran_at - start, 10);
}

TEST(ThreadTest, BlockingCallReturnsTheResultAndRunsInlineFromItself) {
  auto t = Thread::Create();
  t->Start();
  EXPECT_EQ(t->BlockingCall([&] { return t->IsCurrent() ? 42 : 0; }), 42);
  // A nested call from the thread itself must not deadlock.
  EXPECT_EQ(t->BlockingCall([&] { return t->BlockingCall([] { return 7; }); }), 7);
  EXPECT_EQ(t->Invoke<std::string>([] { return std::string("x"); }), "x");
}

TEST(ThreadTest, ThreeThreadsHandOffWork) {
  auto signaling = Thread::Create(), worker = Thread::Create(), network = Thread::Create();
  signaling->Start();
  worker->Start();
  network->Start();
  std::atomic<int> hops{0};
  Latch done(1);
  signaling->PostTask([&] {
    ++hops;
    worker->PostTask([&] {
      ++hops;
      // The worker waits here for the network thread, so `v` is ready when added: one hop each
      // from signaling, worker and network makes 3.
      int v = network->BlockingCall([&] { return network->IsCurrent() ? 1 : 0; });
      hops += v;
      signaling->PostTask([&] { done.CountDown(); });
    });
  });
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(hops.load(), 3);
}

TEST(ThreadTest, StopDropsPendingTasksAndLaterPosts) {
  auto t = Thread::Create();
  t->Start();
  std::atomic<bool> ran{false};
  // Due in a minute, so it is still pending when Stop is called and must be dropped, not waited
  // for.
  t->PostDelayedTask([&] { ran = true; }, 60000);
  t->Stop();
  t->PostTask([&] { ran = true; });
  EXPECT_FALSE(ran.load());
}

TEST(ThreadDeathTest, BlockingCallToAStoppedThreadFailsInsteadOfHanging) {
  // The threadsafe style runs the death test in a freshly executed process, because forking a
  // process that has other threads is risky.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto t = Thread::Create();
  t->Start();
  t->Stop();
  EXPECT_DEATH(t->BlockingCall([] { return 1; }), "not running");
}

TEST(ThreadTest, ProcessMessagesRunsOnTheCallingThread) {
  auto t = Thread::Create();
  int ran = 0;
  t->PostTask([&] { ran += t->IsCurrent(); });
  t->PostDelayedTask([&] { ran += 10; }, 5);
  EXPECT_TRUE(t->ProcessMessages(50));
  // The first task adds 1 because the pumping thread counts as current, the delayed one adds 10.
  EXPECT_EQ(ran, 11);
  t->PostTask([&] { t->Quit(); });
  // Quit makes the call return false, where running out of time returned true. It is posted
  // beforehand, since nothing else would end an endless pump.
  EXPECT_FALSE(t->ProcessMessages(SocketServer::kForever));
}

}  // namespace
}  // namespace rtc
