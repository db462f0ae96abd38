// Login to the first remote frame through roomd, the pruned one-shot join beside the standard mode:
// a facade logs in to the room of roomd's synthetic participant and draws its video; the time from
// the login call to the first drawn frame, alternating the modes. Prints both and their ratio.
//   bench_pruned_join_first_frame [ROUNDS] [DELAY_MS]
// ROUNDS of each mode (default 8), over WebSocket on loopback. With DELAY_MS the loopback interface
// of the network namespace it runs in (tests/netns_exec) delays every packet that long (netem), so
// that each round trip costs what it would on a real network.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/view.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "tests/support/child_process.h"
#include "tests/support/facade_media.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

constexpr int64_t kBot = 9999;

// Draws the bot's video; main thread.
class Watcher : public MirelRtcRoomDelegate,
                public RTCRemoteVideoRenderDelegate,
                public std::enable_shared_from_this<Watcher> {
 public:
  std::shared_ptr<MirelRtcRoomApi> api;
  std::shared_ptr<RTCRemoteVideoView> view;
  Clock::time_point firstFrame{};
  bool failed = false;

  void onRemoteUserJoinRoom(int64_t uid, const std::string&) override {
    if (uid != kBot || view) return;
    view = RTCRemoteVideoView::initWithDelegate({});
    view->videoView()->setFrame({0, 0, 320, 240});
    view->setRenderDelegate(weak_from_this());
    api->setRemoteDisplay(view, uid);
  }
  void onError(int64_t, const std::string&, const Json::Value&) override { failed = true; }
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView&, const std::shared_ptr<RtcVideoFrame>&) override {
    if (firstFrame == Clock::time_point{}) firstFrame = Clock::now();
  }
};

// Milliseconds from the login call to the first drawn frame of the bot; negative on failure.
double LoginToFirstFrame(int port, bool pruned, int64_t uid) {
  auto w = std::make_shared<Watcher>();
  w->api = MirelRtcRoomApi::initSDKWithAppID("app-bench", std::string("bench-token"), w);
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->enablePruneSignal = pruned;
  settings->isAutoPublish = false;  // a watcher in both modes: it receives only
  w->api->setParamSettings(settings, 1);
  w->api->enableStatsToServer(false, "online");
  w->api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(port) + "/janus");
  LoginOptions options;
  options.isCompulsive = false;
  options.roleType = pruned ? 2 : 1;  // the pruned watcher is an audience member
  const Clock::time_point start = Clock::now();
  w->api->loginRtcRoomWithRoomName("bench-room", uid, "watcher", options);
  bool drawn = RunLoop::runUntil([&] { return w->firstFrame != Clock::time_point{} || w->failed; }, 20s);
  double ms = drawn && !w->failed ? std::chrono::duration<double, std::milli>(w->firstFrame - start).count() : -1;
  w->api->logoutRtcRoom();
  RunLoop::runUntil([] { return false; }, 500ms);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int delayMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  if (delayMs > 0) {
    const std::string tc = "tc qdisc replace dev lo root netem delay " + std::to_string(delayMs) + "ms";
    if (std::system(tc.c_str()) != 0) {
      std::fprintf(stderr, "bench: cannot delay the loopback interface (root in a network namespace, and the "
                           "kernel's netem scheduler, are needed)\n");
      return 1;
    }
  }
  const std::string roomd = MRTC_BENCH_BINARY_DIR "/server/roomd";
  if (!std::filesystem::exists(roomd)) {
    std::fprintf(stderr, "bench: %s not built\n", roomd.c_str());
    return 1;
  }
  const std::string data = std::filesystem::temp_directory_path() / "bench_first_frame_roomd";
  testing_support::ChildProcess server({roomd, "--listen", "127.0.0.1", "--port", "0", "--data-dir", data, "--bot",
                                        "bench-room", "--bot-app-id", "app-bench", "--bot-id", std::to_string(kBot)});
  auto port = server.WaitFor("PORT ");
  if (!port) {
    std::fprintf(stderr, "bench: roomd did not start\n");
    return 1;
  }
  auto media = std::make_unique<testing_support::FacadeMedia>();

  std::vector<double> standard, pruned;
  int64_t uid = 1000;
  // One of each first, not counted: the processes' caches and the bot's encoder warm up.
  LoginToFirstFrame(std::stoi(*port), false, ++uid);
  LoginToFirstFrame(std::stoi(*port), true, ++uid);
  for (int i = 0; i < rounds; ++i) {
    for (bool mode : {false, true}) {
      double ms = LoginToFirstFrame(std::stoi(*port), mode, ++uid);
      if (ms < 0) {
        std::fprintf(stderr, "bench: no frame in the %s mode\n", mode ? "pruned" : "standard");
        continue;
      }
      (mode ? pruned : standard).push_back(ms);
    }
  }
  media.reset();
  if (standard.empty() || pruned.empty()) return 1;
  auto row = [](const char* name, const std::vector<double>& v) {
    std::printf("%-9s login to first remote frame: median %7.1f ms  min %7.1f ms  max %7.1f ms  (%zu runs)\n", name,
                Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), v.size());
  };
  row("standard", standard);
  row("pruned", pruned);
  std::printf("pruned / standard (medians): %.2f, one-way delay %d ms\n", Median(pruned) / Median(standard), delayMs);
  return 0;
}
