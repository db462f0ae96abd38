// roomd killed and restarted under two room facades in the loopback namespace (no default route):
// a few times in a row and once after an outage of some seconds. Each time both facades reconnect by
// themselves and draw each other again. bench/roomd_restart does the long version.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/netns.h"
#include "tests/support/roomd_restart.h"

namespace {

using namespace std::chrono_literals;

TEST(MirelRtcRoomApiRoomdRestart, BothFacadesReconnectAndDrawEachOtherAfterEveryRestartAndAnOutage) {
  const std::string binary = MRTC_BINARY_DIR "/server/roomd";
  if (!std::filesystem::exists(binary)) GTEST_SKIP() << "roomd not built";
  if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs a loopback-only network namespace";
  testing_support::RoomdRestartHarness harness(binary, ::testing::TempDir() + "/restart_roomd_data");
  std::string error;
  ASSERT_TRUE(harness.Start(&error)) << error;
  for (int i = 0; i < 3; ++i) {
    auto took = harness.KillAndRestart(0ms, 40s);
    ASSERT_TRUE(took) << "restart " << i << "\n" << harness.Transcript();
  }
  // Long enough for several attempts to fail while the server is away.
  auto took = harness.KillAndRestart(8s, 60s);
  ASSERT_TRUE(took) << "after the outage\n" << harness.Transcript();
  EXPECT_GE(*took, 8s);
  for (const auto& m : harness.members()) {
    EXPECT_EQ(m->count("error 506"), 0) << harness.Transcript();
    EXPECT_GE(m->count("connection 4"), 4) << harness.Transcript();
  }
}

}  // namespace
