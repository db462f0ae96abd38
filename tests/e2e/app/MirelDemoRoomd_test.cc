// The demo, headless, in a room of the real roomd with its synthetic participant: the bot's
// video is drawn in the demo's remote view and keeps moving; over the WebSocket, and with the pruned
// join over each signalling carrier.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_certs.h"

namespace {

using namespace std::chrono_literals;

// One case of the suite. The name becomes the test's suffix, so it has to be unique and made of
// letters, digits or underscores.
struct DemoRun {
  const char* name;
  const char* carrier;
  bool pruned;
};

class MirelDemoRoomd : public ::testing::TestWithParam<DemoRun> {};

TEST_P(MirelDemoRoomd, DemoShowsTheBotsVideo) {
  const std::string roomd = MRTC_BINARY_DIR "/server/roomd";
  const std::string demo = MRTC_BINARY_DIR "/app/mirel_demo";
  if (!std::filesystem::exists(roomd) || !std::filesystem::exists(demo)) GTEST_SKIP() << "roomd or demo not built";
  const std::string data = ::testing::TempDir() + "/demo_roomd_data";
  // The cases share this path, so each one starts by clearing what an earlier run left.
  std::filesystem::remove_all(data);
  const std::string appId = "appzmw3r5hn8v2d";  // the demo's default application
  const DemoRun run = GetParam();
  const std::string carrier = run.carrier;
  // Port 0 lets the system pick a free port, which is why the real one is read from the server's
  // output below. The bot gets the same application and room as the demo, or the two would not
  // meet.
  std::vector<std::string> roomdArgs{roomd, "--listen", "127.0.0.1", "--port", "0", "--data-dir", data,
                                     "--bot", "e2e-room", "--bot-app-id", appId};
  std::vector<std::string> demoArgs{"--carrier", carrier};
  if (run.pruned) demoArgs.push_back("--pruned");
  std::optional<testing_support::TestPki> pki;
  const std::string keys = std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt";
  if (carrier == "quic") {
    pki = testing_support::TestPki::Create();
    const std::string cert = pki->Issue("roomd", "DNS:localhost,IP:127.0.0.1");
    roomdArgs.insert(roomdArgs.end(), {"--tls-cert", cert + ".pem", "--tls-key", cert + ".key", "--quic-port", "0"});
    demoArgs.insert(demoArgs.end(), {"--ca", pki->caCert});
  } else if (carrier == "kcp") {
    roomdArgs.insert(roomdArgs.end(), {"--kcp-port", "0", "--kcp-keys", keys});
    demoArgs.insert(demoArgs.end(), {"--kcp-keys", keys});
  }
  testing_support::ChildProcess server(roomdArgs);
  auto port = server.WaitFor("PORT ");
  ASSERT_TRUE(port);
  // The demo must be pointed at the carrier's own port, so this replaces the first one reported.
  if (carrier != "websocket") {
    port = server.WaitFor(carrier == "quic" ? "QUIC PORT " : "KCP PORT ");
    ASSERT_TRUE(port);
  }

  const std::string home = ::testing::TempDir() + "/demo_roomd_home";
  std::filesystem::create_directories(home);
  // Set before the demo is started, since a child takes its environment at launch; the values stay
  // set for later cases in this process.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  std::vector<std::string> appArgs{demo, "--headless", "--seconds", "20", "--report", "--server", "127.0.0.1:" + *port,
                                   "--appid", appId, "--room", "e2e-room", "--user", "1001"};
  appArgs.insert(appArgs.end(), demoArgs.begin(), demoArgs.end());
  testing_support::ChildProcess app(appArgs);
  // "REMOTE_VIDEO <uid> <w>x<h> frame <counter>" once a second per remote view that drew.
  const std::regex line(R"(REMOTE_VIDEO (\d+) (\d+)x(\d+) frame (-?\d+))");
  // -1 marks "nothing seen yet"; it cannot clash with a real counter, as negative ones fail the
  // test below.
  long first = -1, last = -1;
  int reports = 0;
  while (reports < 4) {
    auto text = app.WaitFor("REMOTE_VIDEO", 15s);
    ASSERT_TRUE(text) << "no remote video reported";
    std::smatch m;
    // WaitFor returns what follows the token, so the token is put back for the match against the
    // whole line.
    const std::string full = "REMOTE_VIDEO" + *text;
    ASSERT_TRUE(std::regex_match(full, m, line)) << full;
    EXPECT_EQ(m[1], "9999");  // the bot
    EXPECT_EQ(m[2], "640");
    EXPECT_EQ(m[3], "360");
    const long counter = std::stol(m[4]);
    ASSERT_GE(counter, 0) << "the drawn picture carries no frame counter";
    if (first < 0) first = counter;
    // Equal counters pass here, so one repeated report is tolerated. A frozen picture is caught
    // after the loop: reports of 10, 35, 60 and 85 differ by 75 and pass, while four times 10
    // gives 0 and fails.
    EXPECT_GE(counter, last);
    last = counter;
    ++reports;
  }
  // Three seconds at the bot's 25 fps: well over a few frames.
  EXPECT_GT(last - first, 30) << first << " .. " << last;
  // Only the QUIC case creates certificates; for the others pki is empty.
  if (pki) pki->Remove();
}

// The WebSocket runs both with and without the pruned join; QUIC and KCP run only with it.
INSTANTIATE_TEST_SUITE_P(Carriers, MirelDemoRoomd,
                         ::testing::Values(DemoRun{"WebSocket", "websocket", false},
                                           DemoRun{"PrunedWebSocket", "websocket", true},
                                           DemoRun{"PrunedQuic", "quic", true}, DemoRun{"PrunedKcp", "kcp", true}),
                         [](const testing::TestParamInfo<DemoRun>& info) { return std::string(info.param.name); });

}  // namespace
