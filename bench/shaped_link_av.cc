// Received video on a shaped link: two network namespaces joined by a vde hub whose wirefilter
// delays every packet by 40 +/- 20 ms both ways, with nftables dropping 3% of the UDP entering
// each side. Our pair: a publishing facade on one side (a child process), roomd and a viewing
// facade on the other; beside it, in the same run and on the same link, a Chromium page sending
// to a Chromium page. Both senders stamp each frame with its capture time (the counter row of the
// synthetic camera's picture) and send a 1 kHz tone burst each second; the viewers note when each
// frame is drawn and when each burst is heard. Prints, for ours and Chromium's and their ratio:
// the spread of the render intervals, the number and total length of the freezes (a gap over
// three times the median interval), the audio/video offset, and the video and audio delays.
// Run it as root in a loopback-only namespace:
//   tests/netns_exec build/default/bench/bench_shaped_link_av [seconds]
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_hardware.h"
#include "platform/media/synthetic_camera.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/ui/display_link.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "sdk/capture/MirelVideoCapturer.h"
#include "tests/support/child_process.h"
#include "tests/support/chromium_peer.h"
#include "tests/support/netns.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;
using platform::media::SyntheticCamera;

constexpr int kWidth = 640, kHeight = 480, kFps = 30;
constexpr int kSettleSeconds = 6;  // left out of the figures: connection, ramp-up, first key frame
constexpr const char* kRoom = "shaped";

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- the publishing side (its own process, in the first namespace) ---

// 30 frames a second of the synthetic camera's picture whose counter row is the wall-clock ms of
// the frame (mod 2^32).
class TimeCodeCapturer : public MirelVideoCapturer, public std::enable_shared_from_this<TimeCodeCapturer> {
 public:
  ~TimeCodeCapturer() override { stopCapture(); }
  void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) override {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::dynamic_pointer_cast<MirelVideoCapturerDelegate>(delegate);
  }
  void startCapture() override {
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
      auto camera = SyntheticCamera::Create(kWidth, kHeight);
      auto next = std::chrono::steady_clock::now();
      while (running_) {
        auto buffer = camera->NextFrame();
        const int64_t ms = WallMs();
        SyntheticCamera::DrawCounter(buffer.get(), static_cast<uint32_t>(ms));
        // The frame's time is the capture clock's, as a camera's; the picture carries the wall clock.
        auto frame = RtcVideoFrame::frameWithPixelBuffer(
            buffer, platform::media::MediaTime::Make(platform::dispatch::CurrentClock()->Now().count(), 1000000000));
        std::shared_ptr<MirelVideoCapturerDelegate> delegate;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          delegate = delegate_.lock();
        }
        if (delegate && frame) delegate->capturer(this, frame);
        next += std::chrono::microseconds(1000000 / kFps);
        std::this_thread::sleep_until(next);
      }
    });
  }
  void stopCapture() override {
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
  }
  int32_t fps() const override { return kFps; }
  void setFps(int32_t) override {}
  CaptureSize resolution() const override { return {kWidth, kHeight}; }
  void setResolution(CaptureSize) override {}
  CaptureSize outputCropSize() const override { return {kWidth, kHeight}; }
  void setOutputCropSize(CaptureSize) override {}

 private:
  std::mutex mutex_;
  std::weak_ptr<MirelVideoCapturerDelegate> delegate_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

std::shared_ptr<RtcParameterSettings> VgaSettings(bool publish) {
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->isAutoPublish = publish;
  settings->isAutoSubscribe = !publish;
  settings->videoCaptureParams = {kFps, kWidth, kHeight};
  RtcVideoEncodeParams encode;
  encode.videoFps = kFps;
  encode.videoWidth = kWidth;
  encode.videoHeight = kHeight;
  encode.videoBitrate = 1200;
  encode.videoMinBitrate = 300;
  settings->videoEncodeParams[kRtcMediaTargetVideo] = encode;
  return settings;
}

// Publishes for `seconds`; prints "BURST <wall ms>" for every tone burst it captured.
int RunPublisher(const std::string& server, int seconds) {
  platform::media::VirtualAudioEndpoint::Options audio;
  audio.tone_hz = 1000;
  audio.burst_ms = 40;
  audio.burst_period_ms = 1000;
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(audio);
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));
  RTCVideoViewLocalMedia::installIfNone();
  auto api = MirelRtcRoomApi::initSDKWithAppID("app-shaped", std::string("shaped-token"), nullptr);
  api->setParamSettings(VgaSettings(true), 1);
  api->enableStatsToServer(false, "online");
  api->setVideoCapturer(std::make_shared<TimeCodeCapturer>());
  api->setSignalServerWithUrl("ws://" + server + "/janus");
  if (!api->loginRtcRoomWithRoomName(kRoom, 1, "publisher")) return 1;
  size_t printed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    RunLoop::runUntil([] { return false; }, 100ms);
    const auto bursts = endpoint->burst_starts();
    for (; printed < bursts.size(); ++printed) std::printf("BURST %lld\n", static_cast<long long>(bursts[printed] / 1000000));
    std::fflush(stdout);
  }
  api->logoutRtcRoom();
  RunLoop::runUntil([] { return false; }, 300ms);
  return 0;
}

// --- the viewing side ---

// Playout onto the virtual device, noting when each tone burst starts playing.
class TimedPlayout : public platform::media::AudioHardware {
 public:
  TimedPlayout(std::shared_ptr<platform::media::VirtualAudioEndpoint> endpoint, std::vector<int64_t>* onsets,
               std::mutex* mutex)
      : inner_(std::move(endpoint)), onsets_(onsets), mutex_(mutex) {}
  bool Open(const Config& config) override {
    config_ = config;
    return inner_.Open(config);
  }
  void Close() override { inner_.Close(); }
  bool WaitForPeriod() override { return inner_.WaitForPeriod(); }
  bool Read(int16_t* samples, int frames) override { return inner_.Read(samples, frames); }
  bool Write(const int16_t* samples, int frames) override {
    const int64_t now = WallMs();
    const int channels = std::max(config_.output_channels, 1);
    for (int i = 0; i < frames; ++i) {
      if (std::abs(samples[i * channels]) > 3000) {
        if (quiet_ > config_.sample_rate / 5) {
          std::lock_guard<std::mutex> lock(*mutex_);
          onsets_->push_back(now + static_cast<int64_t>(i * 1000 / config_.sample_rate));
        }
        quiet_ = 0;
      } else {
        ++quiet_;
      }
    }
    return inner_.Write(samples, frames);
  }

 private:
  platform::media::VirtualAudioHardware inner_;
  std::vector<int64_t>* onsets_;
  std::mutex* mutex_;
  Config config_;
  int64_t quiet_ = 0;
};

// The viewer's application: shows the publisher's video and notes each drawn frame's time code.
class Viewer : public MirelRtcRoomDelegate,
               public RTCRemoteVideoRenderDelegate,
               public std::enable_shared_from_this<Viewer> {
 public:
  std::shared_ptr<MirelRtcRoomApi> api;
  std::shared_ptr<RTCRemoteVideoView> view;
  std::vector<std::pair<uint32_t, int64_t>> shown;  // counter, wall ms; main thread

  void onRemoteUserJoinRoom(int64_t uid, const std::string&) override {
    view = RTCRemoteVideoView::initWithDelegate({});
    view->videoView()->setFrame({0, 0, kWidth, kHeight});
    view->setRenderDelegate(weak_from_this());
    api->setRemoteDisplay(view, uid);
  }
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView&, const std::shared_ptr<RtcVideoFrame>& frame) override {
    if (!frame || !frame->pixelBuffer()) return;
    if (auto counter = SyntheticCamera::ReadCounter(*frame->pixelBuffer())) shown.emplace_back(*counter, WallMs());
  }
};

struct Figures {
  double spread_ms = 0;
  int freezes = 0;
  double frozen_ms = 0;
  double video_delay_ms = 0;
  double audio_delay_ms = 0;
  size_t frames = 0;
  size_t bursts = 0;
  double av_offset_ms() const { return video_delay_ms - audio_delay_ms; }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// From frames shown (time code, wall ms), tone onsets heard and bursts sent (wall ms), after `from`.
Figures Compute(std::vector<std::pair<uint32_t, int64_t>> shown, std::vector<int64_t> onsets,
                std::vector<int64_t> bursts, int64_t from) {
  Figures f;
  std::erase_if(shown, [&](const auto& s) { return s.second < from; });
  std::vector<double> intervals, delays;
  for (size_t i = 0; i < shown.size(); ++i) {
    const int32_t delay = static_cast<int32_t>(static_cast<uint32_t>(shown[i].second) - shown[i].first);
    if (delay >= 0 && delay < 10000) delays.push_back(delay);
    if (i > 0) intervals.push_back(static_cast<double>(shown[i].second - shown[i - 1].second));
  }
  f.frames = shown.size();
  f.video_delay_ms = Median(delays);
  if (intervals.size() > 1) {
    double mean = 0, sq = 0;
    for (double d : intervals) mean += d;
    mean /= intervals.size();
    for (double d : intervals) sq += (d - mean) * (d - mean);
    f.spread_ms = std::sqrt(sq / intervals.size());
    const double median = Median(intervals);
    for (double d : intervals) {
      if (d > 3 * median) {
        ++f.freezes;
        f.frozen_ms += d;
      }
    }
  }
  std::sort(bursts.begin(), bursts.end());
  std::vector<double> audio;
  for (int64_t onset : onsets) {
    if (onset < from) continue;
    auto it = std::upper_bound(bursts.begin(), bursts.end(), onset);
    if (it == bursts.begin()) continue;
    const int64_t d = onset - *std::prev(it);
    if (d < 1000) audio.push_back(static_cast<double>(d));
  }
  f.bursts = audio.size();
  f.audio_delay_ms = Median(audio);
  return f;
}

std::vector<int64_t> Numbers(const Json::Value& list) {
  std::vector<int64_t> out;
  for (const auto& v : list) out.push_back(static_cast<int64_t>(v.asDouble()));
  return out;
}

bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The ratio is of the sizes (an offset counts by how far it is off, either way).
void Print(const char* label, double ours, double theirs, const char* unit) {
  const double ratio = std::abs(theirs) > 1e-9 ? std::abs(ours) / std::abs(theirs) : 0;
  std::printf("%-36s %10.1f %10.1f %8.2f   %s\n", label, ours, theirs, ratio, unit);
}

// The link and its loss rules, torn down on every way out.
class ShapedLink {
 public:
  ShapedLink() {
    tag_ = "sl" + std::to_string(getpid() % 100000);
    char tmpl[] = "/tmp/mrtc_shaped_XXXXXX";
    dir_ = mkdtemp(tmpl) ? tmpl : "";
    up_ = !dir_.empty() && Run(Script() + " up " + tag_ + " " + dir_ + " 40+20 0");
    // 3% of the UDP arriving over the link, on each side.
    for (char side : {'a', 'b'}) {
      const std::string ns = "ip netns exec " + tag_ + "_" + side + " nft ";
      const std::string dev = tag_ + static_cast<char>(std::toupper(side));
      up_ = up_ && Run(ns + "add table inet shaped") &&
            Run(ns + "'add chain inet shaped in { type filter hook input priority 0; }'") &&
            Run(ns + "'add rule inet shaped in iifname \"" + dev + "\" meta l4proto udp numgen random mod 100 < 3 drop'");
    }
  }
  ~ShapedLink() {
    Run(Script() + " down " + tag_ + " " + dir_);
    if (!dir_.empty()) Run("rm -rf " + dir_);
  }
  bool up() const { return up_; }
  std::string ns(char side) const { return tag_ + "_" + side; }

 private:
  static std::string Script() { return "sh " MRTC_BENCH_SOURCE_DIR "/tests/interop/engine/audio/jitter_link.sh"; }
  std::string tag_, dir_;
  bool up_ = false;
};

// The display link at 60 Hz, as the application's loop drives it.
void Tick(std::shared_ptr<bool> on) {
  if (!*on) return;
  platform::ui::DisplayLink::shared().fire();
  platform::dispatch::DispatchQueue::Main()->AsyncAfter(16ms, [on] { Tick(on); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--publish") return RunPublisher(argv[2], std::atoi(argv[3]));
  const int seconds = argc >= 2 ? std::max(10, std::atoi(argv[1])) : 30;
  if (!testing_support::OnlyLoopback() || geteuid() != 0) {
    std::fprintf(stderr, "run as root inside a loopback-only network namespace (tests/netns_exec)\n");
    return 1;
  }
  ShapedLink link;
  if (!link.up()) {
    std::fprintf(stderr, "the shaped link (vde_switch, wirefilter, nftables) could not be set up\n");
    return 1;
  }
  // This process, and everything it starts from now on, lives on the viewing side.
  const int fd = open(("/run/netns/" + link.ns('b')).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "cannot enter the viewing side's namespace\n");
    return 1;
  }
  close(fd);

  const std::string data = "/tmp/mrtc_shaped_roomd_" + std::to_string(getpid());
  testing_support::ChildProcess roomd({MRTC_BENCH_BINARY_DIR "/server/roomd", "--listen", "10.77.0.2", "--port", "0",
                                       "--data-dir", data});
  auto port = roomd.WaitFor("PORT ");
  if (!port) {
    std::fprintf(stderr, "roomd did not start\n");
    return 1;
  }
  const std::string server = "10.77.0.2:" + *port;

  // The viewer: virtual playout with onset times, the publisher's video in a view.
  std::mutex onsets_mutex;
  std::vector<int64_t> our_onsets;
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(platform::media::VirtualAudioEndpoint::Options{});
  platform::media::SetAudioHardwareFactory([&, endpoint] {
    return std::make_unique<TimedPlayout>(endpoint, &our_onsets, &onsets_mutex);
  });
  RTCVideoViewLocalMedia::installIfNone();
  auto ticking = std::make_shared<bool>(true);
  Tick(ticking);
  auto viewer = std::make_shared<Viewer>();
  viewer->api = MirelRtcRoomApi::initSDKWithAppID("app-shaped", std::string("shaped-token"), viewer);
  viewer->api->setParamSettings(VgaSettings(false), 1);
  viewer->api->enableStatsToServer(false, "online");
  viewer->api->setSignalServerWithUrl("ws://" + server + "/janus");
  if (!viewer->api->loginRtcRoomWithRoomName(kRoom, 2, "viewer")) return 1;

  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  const int run_seconds = seconds + kSettleSeconds + 4;
  testing_support::ChildProcess publisher({"ip", "netns", "exec", link.ns('a'), self, "--publish", server,
                                           std::to_string(run_seconds)});

  // Chromium to Chromium over the same link, at the same time.
  setenv("SHAPED_NS", link.ns('a').c_str(), 1);
  test_support::ChromiumPeer sender(MRTC_BENCH_SOURCE_DIR "/bench/shaped_link_av_peer_in_ns.sh");
  test_support::ChromiumPeer receiver(MRTC_BENCH_SOURCE_DIR "/bench/shaped_link_av_peer.py");
  bool chromium = sender.WaitEvent("ready", 60) && receiver.WaitEvent("ready", 60);
  if (chromium) {
    Json::Value send;
    send["op"] = "av_send";
    auto offer = sender.Request(send, "offer", 30);
    Json::Value receive;
    receive["op"] = "av_receive";
    receive["sdp"] = offer ? (*offer)["sdp"] : Json::Value();
    auto answer = offer ? receiver.Request(receive, "answer", 30) : std::nullopt;
    Json::Value remote;
    remote["op"] = "remote_answer";
    remote["sdp"] = answer ? (*answer)["sdp"] : Json::Value();
    chromium = answer && sender.Request(remote, "remote_set", 30);
  }
  if (!chromium) std::fprintf(stderr, "Chromium pair not connected\n%s%s", sender.Transcript().c_str(), receiver.Transcript().c_str());
  const int64_t from = WallMs() + kSettleSeconds * 1000;

  // Both run; the publisher's burst times come on its output.
  std::vector<int64_t> our_bursts;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + kSettleSeconds);
  while (std::chrono::steady_clock::now() < end) {
    RunLoop::runUntil([] { return false; }, 50ms);
    // (A wait shorter than a few ms reads nothing.)
    while (auto line = publisher.ReadLine(5ms)) {
      if (line->rfind("BURST ", 0) == 0) our_bursts.push_back(std::stoll(line->substr(6)));
    }
  }
  Json::Value report;
  report["op"] = "av_report";
  auto theirs_received = chromium ? receiver.Request(report, "av", 30) : std::nullopt;
  auto theirs_sent = chromium ? sender.Request(report, "av", 30) : std::nullopt;
  std::vector<int64_t> onsets;
  {
    std::lock_guard<std::mutex> lock(onsets_mutex);
    onsets = our_onsets;
  }
  const Figures ours = Compute(viewer->shown, onsets, our_bursts, from);
  Figures theirs;
  if (theirs_received && theirs_sent) {
    std::vector<std::pair<uint32_t, int64_t>> shown;
    for (const auto& s : (*theirs_received)["shown"]) {
      shown.emplace_back(s[0].asUInt(), static_cast<int64_t>(s[1].asDouble()));
    }
    theirs = Compute(shown, Numbers((*theirs_received)["onsets"]), Numbers((*theirs_sent)["bursts"]), from);
  }
  viewer->api->logoutRtcRoom();
  RunLoop::runUntil([] { return false; }, 300ms);
  *ticking = false;

  std::printf("shaped link: 40 +/- 20 ms each way, 3%% UDP loss each way; %d s measured, 640x480 at 30 fps\n",
              seconds);
  std::printf("%-36s %10s %10s %8s\n", "", "ours", "Chromium", "ratio");
  Print("render interval spread (std dev)", ours.spread_ms, theirs.spread_ms, "ms");
  Print("freezes (gap > 3x median interval)", ours.freezes, theirs.freezes, "count");
  Print("freezes, total length", ours.frozen_ms, theirs.frozen_ms, "ms");
  Print("audio/video offset (video later > 0)", ours.av_offset_ms(), theirs.av_offset_ms(), "ms");
  Print("video delay, capture to draw (median)", ours.video_delay_ms, theirs.video_delay_ms, "ms");
  Print("audio delay, capture to playout (median)", ours.audio_delay_ms, theirs.audio_delay_ms, "ms");
  Print("frames drawn", static_cast<double>(ours.frames), static_cast<double>(theirs.frames), "");
  Print("tone bursts heard", static_cast<double>(ours.bursts), static_cast<double>(theirs.bursts), "");
  Run("rm -rf " + data);
  return 0;
}
