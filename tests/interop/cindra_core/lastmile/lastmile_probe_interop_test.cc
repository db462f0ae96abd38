// Probe runs against a scripted probe server on loopback. The 20 % loss case drops uplink probes
// with nftables, so it only runs inside the test namespace (loopback only).
#include "cindra_core/source/lastmile/lastmile_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "cindra_core/source/lastmile/LastmileTest.h"
#include "support/child_process.h"
#include "support/netns.h"

namespace {

using namespace std::chrono_literals;

// Runs the last-mile probe against a Python server on loopback and checks the loss, bandwidth,
// grade and timing it reports. The probe gets a raw pointer to an Outcome and hands it back to the
// callback, which stores the result under a mutex and wakes Wait. One probe exists at a time, so
// each run has to be stopped before the next start can take effect. The stop also has to come
// before the Outcome goes out of scope, because a late report would write through that pointer.
struct Outcome {
  std::mutex m;
  std::condition_variable cv;
  std::optional<LastmileResult> result;
  int calls = 0;
  std::chrono::steady_clock::time_point at;

  static void Callback(void* user, LastmileResult r) {
    auto* self = static_cast<Outcome*>(user);
    std::lock_guard<std::mutex> lock(self->m);
    self->result = r;
    // Counted as well as stored, so a test can tell a single report from a repeated one, or from
    // none.
    self->calls++;
    self->at = std::chrono::steady_clock::now();
    self->cv.notify_all();
  }
  bool Wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m);
    // The predicate covers a report that arrived before the wait began, and also spurious
    // wake-ups. The result is false if the limit passes with no report.
    return cv.wait_for(lock, limit, [&] { return result.has_value(); });
  }
};

using testing_support::OnlyLoopback;

struct ProbeServer {
  explicit ProbeServer(std::vector<std::string> flags) : proc(Argv(std::move(flags))) {
    auto line = proc.ReadLine(10s);
    // The server's first line is its port number. Port 0 stands for no line within 10 seconds.
    port = line ? std::stoi(*line) : 0;
  }
  // Static because it runs while proc is still being constructed, before port has been
  // initialised.
  static std::vector<std::string> Argv(std::vector<std::string> flags) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     MRTC_SOURCE_DIR "/tests/interop/cindra_core/lastmile/probe_server.py"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    return argv;
  }
  testing_support::ChildProcess proc;
  int port = 0;
};

// Starts a probe, waits for its report and stops it. The 12 second limit leaves room for a run of
// about 8 seconds. The elapsed time ends at the moment the callback recorded, so a slow wake-up of
// this thread doesn't count.
LastmileResult RunProbe(int port, uint32_t up, uint32_t down, Outcome* outcome, std::chrono::milliseconds* elapsed) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lastmile_start_test(outcome, "127.0.0.1", port, up, down, 42, &Outcome::Callback), 0);
  EXPECT_TRUE(outcome->Wait(12s));
  *elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(outcome->at - start);
  lastmile_stop_test();
  return outcome->result.value_or(LastmileResult{});
}

TEST(LastmileProbe, TwentyPercentUplinkDropGivesLossNearTwentyAtEightSeconds) {
  // The rule below changes the packet filter of the whole network namespace, so it must not be
  // added on a normal host.
  if (!OnlyLoopback()) GTEST_SKIP() << "needs the loopback-only test namespace";
  ProbeServer server({});
  ASSERT_GT(server.port, 0);
  std::string p = std::to_string(server.port);
  // The random number runs from 0 to 99 and values below 20 are dropped, which is one datagram in
  // five. Matching on the destination port spares the server's replies. The quotes around < stop
  // the shell from treating it as a redirection.
  ASSERT_EQ(std::system(("nft add table inet lmtest && nft add chain inet lmtest out "
                         "'{ type filter hook output priority 0; }' && nft add rule inet lmtest out udp dport " +
                         p + " numgen random mod 100 '<' 20 drop").c_str()),
            0);
  Outcome outcome, second;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(lastmile_start_test(&outcome, "127.0.0.1", server.port, 1500, 500, 42, &Outcome::Callback), 0);
  // A start while a probe exists leaves it alone and never reports.
  EXPECT_EQ(lastmile_start_test(&second, "127.0.0.1", server.port, 100, 100, 7, &Outcome::Callback), 0);
  ASSERT_TRUE(outcome.Wait(12s));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.at - start);
  lastmile_stop_test();
  (void)std::system("nft delete table inet lmtest");
  LastmileResult r = *outcome.result;
  EXPECT_GE(elapsed, 7900ms);
  EXPECT_LE(elapsed, 9000ms);
  EXPECT_EQ(r.state, 1u);
  // The drops are random, so the measured loss may stray 6 points either side of 20.
  EXPECT_GE(r.uplink_lossrate, 14u);
  EXPECT_LE(r.uplink_lossrate, 26u);
  // The bandwidth is the requested rate times the share that arrived: 20 % loss gives 1500 * 80 /
  // 100 = 1200. One point of loss is worth 15, so the tolerance of 20 absorbs rounding.
  EXPECT_NEAR(r.uplink_bwe, 1500.0 * (100 - r.uplink_lossrate) / 100, 20);
  EXPECT_LE(r.downlink_lossrate, 5u);
  // The grade uses the integer mean of both losses, so 20 up and 0 down is graded as 10, together
  // with the uplink jitter.
  EXPECT_EQ(r.quality, LastmileTest::grade((r.uplink_lossrate + r.downlink_lossrate) / 2, r.uplink_jitter));
  EXPECT_LT(r.rtt, 100u);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(second.calls, 0);
}

TEST(LastmileProbe, RepliesFromAnotherAddressAreIgnoredLikeASilentServer) {
  ProbeServer server({"--from-other"});
  ASSERT_GT(server.port, 0);
  Outcome outcome;
  std::chrono::milliseconds elapsed;
  LastmileResult r = RunProbe(server.port, 100, 100, &outcome, &elapsed);
  EXPECT_GE(elapsed, 7900ms);
  EXPECT_EQ(r.uplink_lossrate, 100u);
  EXPECT_EQ(r.uplink_bwe, 0u);
  EXPECT_EQ(r.downlink_lossrate, 100u);
  EXPECT_EQ(r.downlink_bwe, 0u);
  EXPECT_EQ(r.rtt, 0u);
  EXPECT_EQ(r.uplink_jitter, 0u);
  EXPECT_EQ(r.downlink_jitter, 0u);
  EXPECT_EQ(r.quality, 5u);
  // A run that hears nothing still counts as completed with state 1; a failed start gives state 0
  // with the same quality of 5.
  EXPECT_EQ(r.state, 1u);
}

TEST(LastmileProbe, ServerCountsAboveTheProbesSentAreClamped) {
  ProbeServer server({"--overcount"});
  ASSERT_GT(server.port, 0);
  Outcome outcome;
  std::chrono::milliseconds elapsed;
  LastmileResult r = RunProbe(server.port, 400, 400, &outcome, &elapsed);
  EXPECT_EQ(r.uplink_lossrate, 0u);
  // Bandwidth stays at the requested 400 even though the server claims more probes than were sent.
  EXPECT_EQ(r.uplink_bwe, 400u);
  EXPECT_LE(r.downlink_lossrate, 5u);
  EXPECT_EQ(r.quality, 1u);
}

TEST(LastmileProbe, StartFailureStillDeliversAResult) {
  Outcome outcome;
  // An empty host makes the start fail, yet the call still returns 0; the failure shows up only in
  // the reported result.
  ASSERT_EQ(lastmile_start_test(&outcome, "", 9, 100, 100, 1, &Outcome::Callback), 0);
  ASSERT_TRUE(outcome.Wait(2s));
  lastmile_stop_test();
  EXPECT_EQ(outcome.result->state, 0u);
  EXPECT_EQ(outcome.result->quality, 5u);
  EXPECT_EQ(outcome.result->uplink_lossrate, 100u);
}

TEST(LastmileProbe, StopRightAfterStartReleasesEverything) {
  ProbeServer server({"--silent"});
  Outcome outcome;
  for (int i = 0; i < 5; ++i) {
    lastmile_start_test(&outcome, "127.0.0.1", server.port, 5000, 5000, 1, &Outcome::Callback);
    // Without this stop the next start would find a probe in place and be ignored.
    lastmile_stop_test();
  }
  EXPECT_EQ(outcome.calls, 0);
}

// A stop that meets the end of the run waits for the report: the probe is not freed under it.
TEST(LastmileProbe, StopDuringTheReportWaitsForIt) {
  ProbeServer server({"--silent"});
  ASSERT_GT(server.port, 0);
  struct Slow {
    // Atomic because the callback sets these flags on another thread while the test polls them.
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    static void Callback(void* user, LastmileResult) {
      auto* self = static_cast<Slow*>(user);
      self->entered = true;
      // Holds the report open long enough for the stop to arrive in the middle of it.
      std::this_thread::sleep_for(300ms);
      self->left = true;
    }
  } slow;
  ASSERT_EQ(lastmile_start_test(&slow, "127.0.0.1", server.port, 100, 100, 1, &Slow::Callback), 0);
  auto deadline = std::chrono::steady_clock::now() + 12s;
  while (!slow.entered && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(slow.entered);
  lastmile_stop_test();
  // Set as the callback's last step, so it would still be false if the stop had returned early.
  EXPECT_TRUE(slow.left);
}

}  // namespace
