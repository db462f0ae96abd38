#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace {

int RunDemo(const std::string& args) {
  std::string home = ::testing::TempDir() + "/mirel_demo_home";
  std::string cmd = "HOME='" + home + "' XDG_CONFIG_HOME='" + home + "' '" MRTC_BINARY_DIR
                    "/app/mirel_demo' " + args + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MirelDemoHeadless, RunsForTheGivenTimeWithoutADisplay) {
  EXPECT_EQ(RunDemo("--headless --seconds 1"), 0);
  // With a room and a user the call starts at once; no room service listens on this port.
  EXPECT_EQ(RunDemo("--headless --seconds 1 --server 127.0.0.1:9 --room r1 --user 7"), 0);
}

TEST(MirelDemoHeadless, RefusesANonNumericUserId) { EXPECT_EQ(RunDemo("--headless --user 7x"), 2); }

}  // namespace
