// Login to the first drawn frame of a remote user, through roomd, beside the same figure for a
// stock Janus video room with headless Chromium on both sides; all on loopback, in one run.
//
// Ours: a room facade logs in (as a viewer: it subscribes, it does not publish) to a roomd room where
// someone already publishes, and the time runs from the login call to the first frame its remote
// view draws; the publisher is another facade (synthetic camera, H.264 640x480 at 30 fps) or the
// bot of roomd. Theirs: a Chromium page joins the Janus room where another Chromium connection
// already publishes its fake camera (H.264 640x480 at 30 fps) and the time runs from opening the
// WebSocket to the first frame its video element presents (first_remote_frame_janus.py). Each join
// also gives the time of its steps: ours from the SDK's log lines, theirs from the page.
//
// Run it in a loopback-only network namespace:
//   tests/netns_exec build/default/bench/bench_first_remote_frame [joins]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/rtc_base/logging.h"
#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_hardware.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/ui/display_link.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "tests/support/child_process.h"
#include "tests/support/chromium_peer.h"
#include "tests/support/netns.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::dispatch::RunLoop;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The steps of a join, in order, and the log line that marks each (its first appearance).
struct Step {
  const char* name;
  std::vector<const char*> all;  // every one of these substrings on one line
};
const std::vector<Step> kSteps = {
    {"signalling open", {"signal socket opened"}},
    {"room joined", {"publisher setuped"}},
    {"offer received", {"subscriber setuped"}},
    {"answer set", {"subscriber setLocalDescription answer"}},
    {"ice connected", {"didChangeIceConnectionState", "StateConnected", "is_publisher:0"}},
    {"dtls connected", {"DTLS connected"}},
    {"key frame encoded", {"Generated keyframe"}},  // by the facade publisher, in this process
    {"first packet", {"[jb] first video packet"}},
    {"first frame assembled", {"assembled timestamp ms"}},
    {"first frame decoded", {"first video frame is going to decode"}},
};

// Keeps the time of the first log line of each step since the mark.
class StepClock : public rtc::LogSink {
 public:
  void Mark() {
    std::lock_guard<std::mutex> lock(mutex_);
    t0_ = Clock::now();
    stamps_.clear();
  }
  void OnLogMessage(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (trace_) std::fprintf(stderr, "%8.1f %.300s\n", MsSince(t0_), line.c_str());
    for (const auto& step : kSteps) {
      if (stamps_.count(step.name)) continue;
      bool all = std::all_of(step.all.begin(), step.all.end(),
                             [&](const char* s) { return line.find(s) != std::string::npos; });
      if (all) stamps_[step.name] = MsSince(t0_);
    }
  }
  std::map<std::string, double> Stamps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stamps_;
  }

 private:
  std::mutex mutex_;
  Clock::time_point t0_ = Clock::now();
  std::map<std::string, double> stamps_;
  const bool trace_ = getenv("BENCH_TRACE") != nullptr;  // every line, with its time since the mark
};

// A room member on the main thread: logs in, shows the remote users it is given views for.
class Member : public MirelRtcRoomDelegate,
               public RTCRemoteVideoRenderDelegate,
               public std::enable_shared_from_this<Member> {
 public:
  std::shared_ptr<MirelRtcRoomApi> api;
  bool loggedIn = false, sending = false;
  int64_t watch = 0;  // the remote user whose first frame counts
  std::optional<Clock::time_point> drawn;
  std::vector<std::string> errors;
  std::map<int64_t, std::shared_ptr<RTCRemoteVideoView>> views;

  void onLoginSuccess(int64_t, int64_t, int32_t) override { loggedIn = true; }
  void onError(int64_t code, const std::string& msg, const Json::Value&) override {
    errors.push_back(std::to_string(code) + " " + msg);
  }
  void onSendMediaState(int64_t mediaType, int32_t state) override {
    if (mediaType == 1 && state == 1) sending = true;
  }
  void onRemoteUserJoinRoom(int64_t uid, const std::string&) override {
    if (uid != watch || views.count(uid)) return;
    auto view = RTCRemoteVideoView::initWithDelegate({});
    view->videoView()->setFrame({0, 0, 640, 480});
    view->setRenderDelegate(weak_from_this());
    views[uid] = view;
    api->setRemoteDisplay(view, uid);
  }
  // Only the watched user has a view.
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView&, const std::shared_ptr<RtcVideoFrame>&) override {
    if (!drawn) drawn = Clock::now();
  }
};

std::shared_ptr<Member> Login(const std::string& url, const std::string& room, int64_t uid, bool publish,
                              int64_t watch) {
  auto m = std::make_shared<Member>();
  m->watch = watch;
  m->api = MirelRtcRoomApi::initSDKWithAppID("app-bench", std::string("bench-token"), m);
  // The SDK's information lines reach the engine log, where the step clock reads them.
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityInfo);
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->isAutoPublish = publish;
  settings->videoCaptureParams = {30, 640, 480};
  auto& encode = settings->videoEncodeParams["video"];
  encode.videoFps = 30;
  encode.videoWidth = 640;
  encode.videoHeight = 480;
  m->api->setParamSettings(settings, 1);
  m->api->enableStatsToServer(false, "online");
  m->api->setSignalServerWithUrl(url);
  m->api->loginRtcRoomWithRoomName(room, uid, "user" + std::to_string(uid));
  return m;
}

void Logout(const std::shared_ptr<Member>& m) {
  m->api->logoutRtcRoom();
  RunLoop::runUntil([] { return false; }, 300ms);
}

struct Series {
  std::vector<double> total;
  std::map<std::string, std::vector<double>> steps;
  int failed = 0;

  // Waits for `viewer`'s first drawn frame; keeps it and the steps since `t0`.
  bool Take(Member& viewer, StepClock& clock, Clock::time_point t0) {
    if (!RunLoop::runUntil([&] { return viewer.drawn.has_value(); }, 10s)) {
      ++failed;
      return false;
    }
    total.push_back(std::chrono::duration<double, std::milli>(*viewer.drawn - t0).count());
    auto stamps = clock.Stamps();
    stamps["first frame drawn"] = total.back();
    for (const auto& [name, ms] : stamps) steps[name].push_back(ms);
    return true;
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Joins of a viewer to `room` where `publisher` already sends.
Series OurJoins(const std::string& url, const std::string& room, int64_t publisher, int joins, StepClock& clock) {
  Series s;
  for (int i = 0; i < joins; ++i) {
    clock.Mark();
    const auto t0 = Clock::now();
    auto viewer = Login(url, room, 5000 + i, false, publisher);
    if (!s.Take(*viewer, clock, t0)) {
      for (const auto& e : viewer->errors) std::fprintf(stderr, "join %d: error %s\n", i, e.c_str());
    }
    Logout(viewer);
  }
  return s;
}

// A viewer waits in `room`; a facade publisher joins: from its login call to the viewer's first
// drawn frame of it.
Series OurPublisherJoins(const std::string& url, const std::string& room, int joins, StepClock& clock) {
  Series s;
  auto viewer = Login(url, room, 7000, false, 0);
  if (!RunLoop::runUntil([&] { return viewer->loggedIn; }, 10s)) {
    s.failed = joins;
    return s;
  }
  for (int i = 0; i < joins; ++i) {
    const int64_t uid = 8000 + i;
    viewer->watch = uid;
    viewer->drawn.reset();
    clock.Mark();
    const auto t0 = Clock::now();
    auto publisher = Login(url, room, uid, true, 0);
    s.Take(*viewer, clock, t0);
    Logout(publisher);
    RunLoop::runUntil([] { return false; }, 300ms);  // the viewer lets go of it
  }
  Logout(viewer);
  return s;
}

// The same two figures for Chromium and Janus: `op` "run" (viewer joins) or "publisher_joins".
Series ChromiumJoins(test_support::ScriptedPeer& janus, const char* op, int joins) {
  Series s;
  Json::Value run;
  run["op"] = op;
  run["joins"] = joins;
  const size_t seen = janus.Count([](const Json::Value&) { return true; });
  if (!janus.Request(run, "done", 30 + joins * 10)) {
    std::fprintf(stderr, "the Janus joins did not finish\n%s\n", janus.Transcript().c_str());
  }
  size_t index = 0;
  janus.Count([&](const Json::Value& e) {
    if (index++ < seen) return false;
    if (e["event"] == "error") {
      std::fprintf(stderr, "Chromium/Janus: %s", Json::FastWriter().write(e).c_str());
      ++s.failed;
    }
    if (e["event"] != "join") return false;
    for (const auto& name : e["steps"].getMemberNames()) s.steps[name].push_back(e["steps"][name].asDouble());
    s.total.push_back(e["steps"]["first frame drawn"].asDouble());
    return false;
  });
  return s;
}

void Print(const char* label, const Series& s, const std::vector<std::string>& order) {
  std::vector<double> sorted = s.total;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) {
    std::printf("%-34s no join drew a frame (%d failed)\n", label, s.failed);
    return;
  }
  std::printf("%-34s median %6.1f ms  min %6.1f  max %6.1f  (%zu joins, %d failed)\n", label, Median(s.total),
              sorted.front(), sorted.back(), sorted.size(), s.failed);
  for (const auto& name : order) {
    auto it = s.steps.find(name);
    if (it == s.steps.end()) continue;
    std::printf("    %-30s %6.1f ms\n", name.c_str(), Median(it->second));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!testing_support::OnlyLoopback()) {
    std::fprintf(stderr, "run inside a loopback-only network namespace (tests/netns_exec)\n");
    return 1;
  }
  const int joins = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
  const std::string binary = MRTC_BENCH_BINARY_DIR "/server/roomd";
  if (!std::filesystem::exists(binary)) {
    std::fprintf(stderr, "roomd is not built (%s)\n", binary.c_str());
    return 1;
  }
  const std::string data = std::filesystem::temp_directory_path() / "bench_first_remote_frame";
  std::filesystem::remove_all(data);
  testing_support::ChildProcess roomd(
      {binary, "--listen", "127.0.0.1", "--port", "0", "--data-dir", data, "--bot", "bench-bot", "--bot-app-id",
       "app-bench"});
  auto port = roomd.WaitFor("PORT ");
  if (!port) return 1;
  const std::string url = "ws://127.0.0.1:" + *port + "/janus";

  platform::media::VirtualAudioEndpoint::Options audio;
  audio.tone_hz = 440;
  platform::media::SetAudioHardwareFactory(
      platform::media::VirtualAudioEndpoint::Factory(std::make_shared<platform::media::VirtualAudioEndpoint>(audio)));
  RTCVideoViewLocalMedia::installIfNone();
  // The display link at 60 Hz, as an application's loop would drive it.
  auto ticking = std::make_shared<bool>(true);
  std::function<void()> tick = [&tick, ticking] {
    if (!*ticking) return;
    platform::ui::DisplayLink::shared().fire();
    platform::dispatch::DispatchQueue::Main()->AsyncAfter(std::chrono::microseconds(16667), tick);
  };
  tick();

  StepClock clock;
  rtc::LogMessage::AddLogToStream(&clock, rtc::LS_INFO);

  auto publisher = Login(url, "bench-facade", 1, true, 0);
  if (!RunLoop::runUntil([&] { return publisher->sending; }, 20s)) {
    std::fprintf(stderr, "the publishing facade does not send\n");
    return 1;
  }
  RunLoop::runUntil([] { return false; }, 1s);
  Series facade = OurJoins(url, "bench-facade", 1, joins, clock);
  Logout(publisher);
  publisher.reset();
  Series bot = OurJoins(url, "bench-bot", 9999, joins, clock);
  Series late = OurPublisherJoins(url, "bench-late", joins, clock);
  rtc::LogMessage::RemoveLogToStream(&clock);
  *ticking = false;
  Series chromium, chromiumLate;
  {
    test_support::ScriptedPeer janus(MRTC_BENCH_SOURCE_DIR "/bench/first_remote_frame_janus.py");
    if (janus.WaitEvent("ready", 60)) {
      chromium = ChromiumJoins(janus, "run", joins);
      chromiumLate = ChromiumJoins(janus, "publisher_joins", joins);
    } else {
      std::fprintf(stderr, "Janus with Chromium did not start\n%s\n", janus.Transcript().c_str());
    }
  }
  platform::media::SetAudioHardwareFactory(nullptr);

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("Login to the first drawn frame of a remote user, on loopback (load average %.1f)\n", load[0]);
  std::vector<std::string> ours;
  for (const auto& s : kSteps) ours.push_back(s.name);
  ours.push_back("first frame drawn");
  Print("roomd, facade publisher", facade, ours);
  Print("roomd, bot publisher", bot, ours);
  Print("Janus, Chromium on both sides", chromium,
        {"signalling open", "room joined", "offer received", "track", "answer sent", "ice connected",
         "dtls connected", "first frame drawn"});
  const double anchor = Median(chromium.total);
  if (anchor > 0) {
    if (!facade.total.empty()) std::printf("ratio, facade publisher: %.2f\n", Median(facade.total) / anchor);
    if (!bot.total.empty()) std::printf("ratio, bot publisher:    %.2f\n", Median(bot.total) / anchor);
  }
  std::printf("Publisher's login to the first drawn frame of a viewer waiting in the room\n");
  std::vector<std::string> lateSteps = {"room joined", "offer received", "answer set", "ice connected",
                                        "dtls connected", "key frame encoded", "first packet",
                                        "first frame decoded", "first frame drawn"};
  Print("roomd, facade publisher", late, lateSteps);
  Print("Janus, Chromium on both sides", chromiumLate,
        {"publisher configured", "publisher announced", "offer received", "track", "answer sent",
         "ice connected", "dtls connected", "first frame drawn"});
  if (Median(chromiumLate.total) > 0 && !late.total.empty()) {
    std::printf("ratio: %.2f\n", Median(late.total) / Median(chromiumLate.total));
  }
  std::printf("(medians; ours from the login call, theirs from opening the WebSocket; steps from the SDK's\n"
              " log lines and from the page: of the first session that logs them, the viewer's in the\n"
              " viewer joins; in the publisher joins both sessions log, and a step is its first line)\n");
  return 0;
}
