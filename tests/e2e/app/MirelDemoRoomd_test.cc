// The demo, headless, in a room of the real roomd with its synthetic participant: the bot's
// video is drawn in the demo's remote view and keeps moving.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;

TEST(MirelDemoRoomd, DemoShowsTheBotsVideo) {
  const std::string roomd = MRTC_BINARY_DIR "/server/roomd";
  const std::string demo = MRTC_BINARY_DIR "/app/mirel_demo";
  if (!std::filesystem::exists(roomd) || !std::filesystem::exists(demo)) GTEST_SKIP() << "roomd or demo not built";
  const std::string data = ::testing::TempDir() + "/demo_roomd_data";
  std::filesystem::remove_all(data);
  const std::string appId = "appzmw3r5hn8v2d";  // the demo's default application
  testing_support::ChildProcess server({roomd, "--listen", "127.0.0.1", "--port", "0", "--data-dir", data, "--bot",
                                        "e2e-room", "--bot-app-id", appId});
  auto port = server.WaitFor("PORT ");
  ASSERT_TRUE(port);

  const std::string home = ::testing::TempDir() + "/demo_roomd_home";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  testing_support::ChildProcess app({demo, "--headless", "--seconds", "20", "--report", "--server",
                                     "127.0.0.1:" + *port, "--appid", appId, "--room", "e2e-room", "--user", "1001"});
  // "REMOTE_VIDEO <uid> <w>x<h> frame <counter>" once a second per remote view that drew.
  const std::regex line(R"(REMOTE_VIDEO (\d+) (\d+)x(\d+) frame (-?\d+))");
  long first = -1, last = -1;
  int reports = 0;
  while (reports < 4) {
    auto text = app.WaitFor("REMOTE_VIDEO", 15s);
    ASSERT_TRUE(text) << "no remote video reported";
    std::smatch m;
    const std::string full = "REMOTE_VIDEO" + *text;
    ASSERT_TRUE(std::regex_match(full, m, line)) << full;
    EXPECT_EQ(m[1], "9999");  // the bot
    EXPECT_EQ(m[2], "640");
    EXPECT_EQ(m[3], "360");
    const long counter = std::stol(m[4]);
    ASSERT_GE(counter, 0) << "the drawn picture carries no frame counter";
    if (first < 0) first = counter;
    EXPECT_GE(counter, last);
    last = counter;
    ++reports;
  }
  // Three seconds at the bot's 25 fps: well over a few frames.
  EXPECT_GT(last - first, 30) << first << " .. " << last;
}

}  // namespace
