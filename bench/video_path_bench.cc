// CPU time per 720p30 frame of the H.264 send path (encoder, packetizer, RTP sender) and of the
// receive path (RTP receiver, packet and frame buffers, decoder), in memory, process CPU time
// (the codec sessions work on their own threads).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/media/engine/video_receive_stream.h"
#include "engine/media/engine/video_send_stream.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecAdapters.h"
#include "platform/media/synthetic_camera.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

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

std::unique_ptr<webrtc::VideoSendStream> MakeSender(RecordingTransport* t) {
  webrtc::VideoSendStream::Config c;
  c.ssrc = 1;
  c.use_pacer = false;
  c.start_bitrate_bps = 2500000;
  c.transport = t;
  c.clock = [] { return rtc::TimeMillis(); };
  return std::make_unique<webrtc::VideoSendStream>(
      c, std::make_unique<MCloudRTCVideoEncoderAdapter>(
             MCloudRTCVideoEncoderH264::initWithCodecInfo({"H264", {}})));
}

webrtc::VideoFrame Frame(platform::media::SyntheticCamera& camera, int i) {
  webrtc::VideoFrame f;
  f.buffer = camera.NextFrame();
  f.render_time_ms = i * 33;
  f.timestamp_rtp = static_cast<uint32_t>(i * 3000);
  return f;
}

void BM_SendPath720p30(benchmark::State& state) {
  RecordingTransport transport;
  auto sender = MakeSender(&transport);
  auto camera = platform::media::SyntheticCamera::Create(kWidth, kHeight);
  int i = 0;
  for (auto _ : state) {
    sender->OnFrame(Frame(*camera, i));
    if (!transport.WaitFrames(static_cast<size_t>(++i))) state.SkipWithError("no output");
  }
  state.counters["packets_per_frame"] =
      benchmark::Counter(static_cast<double>(transport.packets.size()) / i);
}
BENCHMARK(BM_SendPath720p30)->MeasureProcessCPUTime()->UseRealTime()->Iterations(150)->Unit(benchmark::kMillisecond);

class CountingDecodeSink : public webrtc::VideoSinkInterface {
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

void BM_ReceivePath720p30(benchmark::State& state) {
  constexpr int kFrames = 150;
  RecordingTransport transport;
  {
    auto sender = MakeSender(&transport);
    auto camera = platform::media::SyntheticCamera::Create(kWidth, kHeight);
    for (int i = 0; i < kFrames; ++i) {
      sender->OnFrame(Frame(*camera, i));
      transport.WaitFrames(static_cast<size_t>(i + 1));
    }
  }
  CountingDecodeSink sink;
  RecordingTransport rtcp_sink;
  webrtc::VideoReceiveStream::Config c;
  c.remote_ssrc = 1;
  c.transport = &rtcp_sink;
  c.renderer = &sink;
  c.clock = [] { return rtc::TimeMillis(); };
  webrtc::VideoReceiveStream receiver(
      c, std::make_unique<MCloudRTCVideoDecoderAdapter>(MCloudRTCVideoDecoderH264::init()));
  int frame = 0;
  size_t next = 0;
  for (auto _ : state) {
    for (; next < transport.frame_ends[frame]; ++next) receiver.DeliverRtp(transport.packets[next]);
    if (!sink.Wait(++frame)) state.SkipWithError("not decoded");
  }
}
BENCHMARK(BM_ReceivePath720p30)->MeasureProcessCPUTime()->UseRealTime()->Iterations(150)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
