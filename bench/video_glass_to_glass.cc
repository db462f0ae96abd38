// Glass-to-glass latency of H.264 at 30 fps on loopback, 640x480 and 1280x720, from a frame's
// capture to its display in headless Chromium (the frame counter read back from the shown picture),
// for our engine -> Chromium beside Chromium -> Chromium inside one page, both sending the synthetic
// camera's picture; and the process CPU time per 720p30 frame of our send path (encoder, packetizer,
// RTP sender) and receive path (RTP receiver, packet and frame buffers, decoder), in memory. Prints
// the figures.
// Run it in a loopback-only network namespace: tests/netns_exec build/default/bench/bench_video_glass_to_glass
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/media/engine/video_media_channel.h"
#include "engine/media/engine/video_receive_stream.h"
#include "engine/media/engine/video_send_stream.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecAdapters.h"
#include "platform/media/synthetic_camera.h"
#include "tests/support/chromium_peer.h"
#include "tests/support/engine_peer.h"
#include "tests/support/netns.h"

namespace {

constexpr int kWidth = 1280;  // of the CPU figures
constexpr int kHeight = 720;
constexpr int kSeconds = 8;
constexpr int kCpuFrames = 150;

double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::unique_ptr<webrtc::VideoEncoder> NewEncoder() {
  return std::make_unique<MCloudRTCVideoEncoderAdapter>(MCloudRTCVideoEncoderH264::initWithCodecInfo({"H264", {}}));
}
std::unique_ptr<webrtc::VideoDecoder> NewDecoder() {
  return std::make_unique<MCloudRTCVideoDecoderAdapter>(MCloudRTCVideoDecoderH264::init());
}

void PrintLatency(const char* label, std::vector<double> ms, int expected) {
  std::erase_if(ms, [](double v) { return v < 0 || v > 5000; });
  if (ms.empty()) {
    std::printf("%-26s no frame read back\n", label);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-26s median %6.1f ms  p90 %6.1f  min %6.1f  max %6.1f  (%zu of %d frames)\n", label,
              ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.front(), ms.back(), ms.size(), expected);
}

// Our engine -> Chromium: capture times by frame counter against the times Chromium showed them.
std::vector<double> OursToChromium(test_support::ChromiumPeer& chromium, int width, int height, int* frames_sent) {
  auto factory = webrtc::PeerConnectionFactory::Create();
  auto engine = std::make_unique<test_support::EnginePeer>(factory);
  auto channel = cricket::VideoMediaChannel::Create(factory->network_thread(), NewEncoder, NewDecoder, nullptr);
  auto transceiver = engine->pc().AddTransceiver("video");
  if (!transceiver) return {};
  transceiver->SetDirection(webrtc::RtpTransceiverDirection::kSendOnly);
  transceiver->SetMediaChannel(channel);
  Json::Value cmd;
  cmd["op"] = "answer";
  cmd["sdp"] = engine->MakeLocal(true);
  auto answer = chromium.Request(cmd, "answer");
  if (!answer || !engine->SetRemote(webrtc::SdpType::kAnswer, (*answer)["sdp"].asString()) ||
      !engine->WaitConnected()) {
    std::fprintf(stderr, "no connection with Chromium\n%s", chromium.Transcript().c_str());
    return {};
  }
  Json::Value watch;
  watch["op"] = "watch_counter";
  chromium.Send(watch);
  std::map<uint32_t, double> captured;
  auto camera = platform::media::SyntheticCamera::Create(width, height);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSeconds * 30; ++i) {
    webrtc::VideoFrame f;
    const uint32_t counter = camera->next_counter();
    f.buffer = camera->NextFrame();
    captured[counter] = WallMs();  // drawn, as the page stamps its canvas after drawing
    f.render_time_ms = rtc::TimeMillis();
    f.timestamp_rtp = static_cast<uint32_t>(f.render_time_ms * 90);
    channel->OnFrame(f);
    // 33 ms apart, not locked to a multiple of the display's refresh: the wait for the next refresh
    // takes every value over the run, as it does for a camera's (and the page's canvas) frames.
    std::this_thread::sleep_until(start + std::chrono::microseconds(33000 * (i + 1)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  *frames_sent = kSeconds * 30;
  std::vector<double> out;
  chromium.Count([&](const Json::Value& e) {
    if (e["event"] != "shown") return false;
    auto it = captured.find(e["counter"].asUInt());
    if (it != captured.end()) {
      out.push_back(e["ms"].asDouble() - it->second);
      captured.erase(it);
    }
    return false;
  });
  engine.reset();
  return out;
}

// Collects packets and signals each frame's marker packet.
class RecordingTransport : public webrtc::Transport {
 public:
  bool SendRtp(std::span<const uint8_t> p, const webrtc::PacketOptions&) override {
    std::lock_guard<std::mutex> lock(mutex);
    packets.emplace_back(p.begin(), p.end());
    webrtc::RtpPacket parsed;
    if (parsed.Parse(p) && parsed.Marker()) {
      frame_ends.push_back(packets.size());
      cv.notify_all();
    }
    return true;
  }
  bool SendRtcp(std::span<const uint8_t>) override { return true; }
  bool WaitFrames(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return frame_ends.size() >= n; });
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<size_t> frame_ends;
};

class CountingSink : public webrtc::VideoSinkInterface {
 public:
  void OnFrame(const webrtc::VideoFrame&) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++frames;
    cv.notify_all();
  }
  bool Wait(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= n; });
  }
  std::mutex mutex;
  std::condition_variable cv;
  int frames = 0;
};

// Process CPU ms per frame of the send path, then of the receive path fed the sent packets.
std::pair<double, double> CpuPerFrame() {
  RecordingTransport transport;
  double send_ms = -1, receive_ms = -1;
  {
    webrtc::VideoSendStream::Config c;
    c.ssrc = 1;
    c.use_pacer = false;
    c.start_bitrate_bps = 2500000;
    c.transport = &transport;
    c.clock = [] { return rtc::TimeMillis(); };
    webrtc::VideoSendStream sender(c, NewEncoder());
    auto camera = platform::media::SyntheticCamera::Create(kWidth, kHeight);
    const double cpu0 = ProcessCpuMs();
    for (int i = 0; i < kCpuFrames; ++i) {
      webrtc::VideoFrame f;
      f.buffer = camera->NextFrame();
      f.render_time_ms = i * 33;
      f.timestamp_rtp = static_cast<uint32_t>(i * 3000);
      sender.OnFrame(f);
      if (!transport.WaitFrames(static_cast<size_t>(i + 1))) return {-1, -1};
    }
    send_ms = (ProcessCpuMs() - cpu0) / kCpuFrames;
  }
  CountingSink sink;
  RecordingTransport rtcp;
  webrtc::VideoReceiveStream::Config c;
  c.remote_ssrc = 1;
  c.transport = &rtcp;
  c.renderer = &sink;
  c.clock = [] { return rtc::TimeMillis(); };
  webrtc::VideoReceiveStream receiver(c, NewDecoder());
  const double cpu0 = ProcessCpuMs();
  size_t next = 0;
  for (int frame = 0; frame < kCpuFrames; ++frame) {
    for (; next < transport.frame_ends[frame]; ++next) receiver.DeliverRtp(transport.packets[next]);
    if (!sink.Wait(frame + 1)) return {send_ms, -1};
  }
  receive_ms = (ProcessCpuMs() - cpu0) / kCpuFrames;
  return {send_ms, receive_ms};
}

}  // namespace

int main() {
  if (!testing_support::OnlyLoopback()) {
    std::fprintf(stderr, "run inside a loopback-only network namespace (tests/netns_exec)\n");
    return 1;
  }
  // The key-frame cadence the SDK gives its encoder at 30 fps: two seconds.
  webrtc::field_trial::InitFieldTrialsFromString("MRTC.Video.Codec.GopSize/60/MRTC.Video.Codec.IntervalDuration/2/");
  const auto [send_cpu, receive_cpu] = CpuPerFrame();

  struct Row {
    int width, height, sent;
    std::vector<double> ours, theirs;
  };
  std::vector<Row> rows;
  for (auto [width, height] : {std::pair{640, 480}, std::pair{1280, 720}}) {
    // A fresh page for each size: the two measures of one size share it.
    test_support::ChromiumPeer chromium(MRTC_BENCH_SOURCE_DIR "/tests/interop/engine/video/chromium_video_peer.py");
    if (!chromium.WaitEvent("ready", 60)) return 1;
    Row row{width, height, 0, {}, {}};
    row.ours = OursToChromium(chromium, width, height, &row.sent);
    Json::Value c2c;
    c2c["op"] = "c2c_video";
    c2c["seconds"] = kSeconds;
    c2c["width"] = width;
    c2c["height"] = height;
    if (auto theirs = chromium.Request(c2c, "c2c", 60)) {
      for (const auto& v : (*theirs)["ms"]) row.theirs.push_back(v.asDouble());
    }
    chromium.Count([](const Json::Value& e) {
      if (e["event"] == "error") std::fprintf(stderr, "%s", Json::FastWriter().write(e).c_str());
      return false;
    });
    rows.push_back(std::move(row));
  }

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("Glass-to-glass latency on loopback, H.264 at 30 fps, %d s each (load average %.1f)\n", kSeconds,
              load[0]);
  for (const auto& row : rows) {
    std::printf("%dx%d\n", row.width, row.height);
    PrintLatency("  our engine -> Chromium", row.ours, row.sent);
    PrintLatency("  Chromium -> Chromium", row.theirs, kSeconds * 30);
  }
  std::printf("(from the frame's capture to its presentation in Chromium, the frame counter read back\n"
              " from the shown picture; both sides send the synthetic camera's picture, ours from the\n"
              " camera, Chromium's from a canvas)\n");
  std::printf("CPU time per %dx%d frame of our engine (process CPU, in memory, %d frames)\n", kWidth, kHeight,
              kCpuFrames);
  std::printf("%-26s %6.2f ms\n", "send path", send_cpu);
  std::printf("%-26s %6.2f ms\n", "receive path", receive_cpu);
  return 0;
}
