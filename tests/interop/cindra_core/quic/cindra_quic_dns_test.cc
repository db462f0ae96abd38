// A host that does not resolve (inside the loopback-only test namespace, so no look-up leaves the
// machine) fails at once, without waiting for the connect time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cindra_core/source/quic/CindraQUIC.h"

namespace {

using namespace std::chrono_literals;

struct Failures : cindra::CindraQUICDelegate {
  std::mutex m;
  std::condition_variable cv;
  int timeouts = 0, opens = 0;
  void onConnectTimeout(cindra::CindraQUIC*) override {
    std::lock_guard<std::mutex> lock(m);
    ++timeouts;
    cv.notify_all();
  }
  void onOpen(cindra::CindraQUIC*) override { ++opens; }
};

TEST(CindraQuicDns, UnresolvedHostFailsAtOnce) {
  auto rec = std::make_shared<Failures>();
  auto s = cindra::CindraQUIC::init(10000, 10000, "mrtc-protocol");
  s->setDelegate(rec);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(s->connect("no-such-host.invalid", 4433));
  std::unique_lock<std::mutex> lock(rec->m);
  ASSERT_TRUE(rec->cv.wait_for(lock, 8s, [&] { return rec->timeouts > 0; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  EXPECT_EQ(rec->opens, 0);
  lock.unlock();
  EXPECT_TRUE(s->close());
}

}  // namespace
