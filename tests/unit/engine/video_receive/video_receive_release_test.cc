// When frames reach the sink: the receive stream on a simulated clock, packets arriving at the
// times the test chooses, its decode and render steps run at the times they ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "engine/media/engine/video_receive_stream.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "engine/modules/rtp_rtcp/source/rtp_sender_video.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 4242;
constexpr int64_t kFrameMs = 33;

class ReleaseHarness : public VideoSinkInterface {
 public:
  // A decoder that records what it got and, for chosen frames, takes that long.
  class Decoder : public VideoDecoder {
   public:
    explicit Decoder(ReleaseHarness* h) : h_(h) {}
    int InitDecode(const VideoCodec&, int) override { return 0; }
    int Decode(const EncodedImage& image, bool, int64_t) override {
      h_->decoded.push_back(image.Timestamp());
      if (auto it = h_->decode_ms.find(image.Timestamp()); it != h_->decode_ms.end()) h_->now += it->second;
      VideoFrame f;
      f.timestamp_rtp = image.Timestamp();
      if (callback_) callback_->Decoded(f);
      return 0;
    }
    int RegisterDecodeCompleteCallback(DecodedImageCallback* cb) override {
      callback_ = cb;
      return 0;
    }
    int Release() override { return 0; }
    std::string ImplementationName() const override { return "release-test"; }

   private:
    ReleaseHarness* h_;
    DecodedImageCallback* callback_ = nullptr;
  };

  ReleaseHarness() {
    VideoReceiveStream::Config c;
    c.remote_ssrc = kSsrc;
    c.payload_type = 96;
    c.nack_enabled = false;
    c.transport_cc = false;
    c.renderer = this;
    c.clock = [this] { return now; };
    c.wall_clock = [this] { return 1700000000000 + now; };
    c.task_poster = [this](std::function<void()> task, int64_t delay_ms) {
      tasks_.emplace(std::make_pair(now + delay_ms, seq_++), std::move(task));
    };
    stream = std::make_unique<VideoReceiveStream>(std::move(c), std::make_unique<Decoder>(this));
  }

  void OnFrame(const VideoFrame& frame) override { rendered.push_back({now, frame.timestamp_rtp}); }

  // Frame `i` (RTP time i x 33 ms), sent at its capture time and arriving `delay_ms` later.
  // Key frames carry SPS and PPS; `referenced` false gives its slice NRI 0.
  void Send(int i, int64_t delay_ms, bool key = false, bool referenced = true) {
    std::vector<uint8_t> data;
    auto add = [&](std::vector<uint8_t> n) {
      data.insert(data.end(), {0, 0, 0, 1});
      data.insert(data.end(), n.begin(), n.end());
    };
    if (key) {
      add({0x67, 0x42, 0xC0, 0x1F, 0x8C, 0x8D, 0x40});
      add({0x68, 0xCE, 0x3C, 0x80});
      add({0x65, 0x88, 0x84, 0x00, 0x10});
    } else {
      add({static_cast<uint8_t>(referenced ? 0x41 : 0x01), 0x9A, 0x02, 0x03, 0x04});
    }
    EncodedImage image;
    image.SetEncodedData(data);
    image.SetTimestamp(Timestamp(i));
    image._frameType = key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
    RTPVideoHeader header;
    header.codec = kVideoCodecH264;
    header.frame_type = image._frameType;
    RTPVideoHeaderH264 h264;
    h264.packetization_mode = H264PacketizationMode::NonInterleaved;
    header.video_type_header = h264;
    const int64_t sent = CaptureMs(i);
    for (auto& p : sender_.SendVideo(image, header, sent)) network_.emplace(sent + delay_ms, p.Serialize());
  }
  // A sender report mapping RTP time 0 to NTP `ntp_ms` (ms since 1900), arriving at once.
  void SendReport(int64_t ntp_ms) {
    rtcp::SenderReport sr;
    sr.sender_ssrc = kSsrc;
    sr.ntp = (static_cast<uint64_t>(ntp_ms / 1000) << 32) | ((static_cast<uint64_t>(ntp_ms % 1000) << 32) / 1000);
    sr.rtp_timestamp = 0;
    std::vector<uint8_t> out;
    sr.Build(&out);
    stream->DeliverRtcp(out);
  }

  static uint32_t Timestamp(int i) { return static_cast<uint32_t>(i * kFrameMs * 90); }
  static int64_t CaptureMs(int i) { return 1000 + i * kFrameMs; }

  // Moves time on 1 ms at a time: packets arrive, due steps run, Process every 10 ms.
  void RunUntil(int64_t until) {
    while (now < until) {
      ++now;
      while (!network_.empty() && network_.begin()->first <= now) {
        stream->DeliverRtp(network_.begin()->second);
        network_.erase(network_.begin());
      }
      while (!tasks_.empty() && tasks_.begin()->first.first <= now) {
        auto task = std::move(tasks_.begin()->second);
        tasks_.erase(tasks_.begin());
        task();
      }
      if (now % 10 == 0) stream->Process();
    }
  }

  // When the sink got each frame: (ms, RTP time).
  struct Rendered {
    int64_t at;
    uint32_t ts;
  };
  std::vector<Rendered> rendered;
  std::vector<uint32_t> decoded;
  std::map<uint32_t, int64_t> decode_ms;
  int64_t now = 1000;
  std::unique_ptr<VideoReceiveStream> stream;

 private:
  RtpSenderVideo sender_{RtpSenderVideo::Config{kSsrc, std::nullopt, 96, 97, "", 1200, nullptr, 100, 0}};
  std::multimap<int64_t, std::vector<uint8_t>> network_;
  std::map<std::pair<int64_t, uint64_t>, std::function<void()>> tasks_;
  uint64_t seq_ = 0;
};

double StdDev(const std::vector<double>& v) {
  double mean = 0, sq = 0;
  for (double x : v) mean += x;
  mean /= v.size();
  for (double x : v) sq += (x - mean) * (x - mean);
  return std::sqrt(sq / v.size());
}

TEST(VideoReceiveStreamRelease, JitteredArrivalIsDeliveredEvenlySpaced) {
  ReleaseHarness h;
  // 40 ms +/- 20 ms of network delay, frame by frame (a small LCG, the same every run).
  uint32_t state = 7;
  std::vector<int64_t> arrivals;
  for (int i = 0; i < 300; ++i) {
    state = state * 1103515245u + 12345u;
    const int64_t delay = 20 + static_cast<int64_t>((state >> 16) % 41);
    h.Send(i, delay, i % 100 == 0);
    arrivals.push_back(ReleaseHarness::CaptureMs(i) + delay);
  }
  h.RunUntil(ReleaseHarness::CaptureMs(300) + 500);
  ASSERT_EQ(h.rendered.size(), 300u);
  // After the first two seconds the delay has settled: the sink sees the capture pace.
  std::vector<double> arrival_gaps, render_gaps;
  for (size_t i = 61; i < 300; ++i) {
    arrival_gaps.push_back(static_cast<double>(arrivals[i] - arrivals[i - 1]));
    render_gaps.push_back(static_cast<double>(h.rendered[i].at - h.rendered[i - 1].at));
    EXPECT_EQ(h.rendered[i].ts, ReleaseHarness::Timestamp(static_cast<int>(i)));
  }
  EXPECT_GT(StdDev(arrival_gaps), 10.0);
  EXPECT_LT(StdDev(render_gaps), 2.0);
  for (double g : render_gaps) EXPECT_NEAR(g, kFrameMs, 8);
  // And no frame is shown before it arrived.
  for (size_t i = 0; i < 300; ++i) EXPECT_GE(h.rendered[i].at, arrivals[i]);
}

TEST(VideoReceiveStreamRelease, AFrameOver200MsLateIsSkippedAndTheFramesAfterItFlow) {
  ReleaseHarness h;
  // Reference and non-reference frames in turn (two temporal layers); every frame on time.
  for (int i = 0; i < 60; ++i) h.Send(i, 20, i == 0, i % 2 == 0);
  // Frame 20 takes 300 ms to decode: frames 21 to 28 are all late when it is done.
  h.decode_ms[ReleaseHarness::Timestamp(20)] = 300;
  h.RunUntil(ReleaseHarness::CaptureMs(60) + 500);
  std::vector<uint32_t> skipped;
  for (int i = 0; i < 60; ++i) {
    const uint32_t ts = ReleaseHarness::Timestamp(i);
    if (std::find(h.decoded.begin(), h.decoded.end(), ts) == h.decoded.end()) skipped.push_back(ts);
  }
  // Only non-reference frames more than 200 ms late went; everything after them was shown.
  ASSERT_FALSE(skipped.empty());
  for (uint32_t ts : skipped) {
    const int i = static_cast<int>(ts / (kFrameMs * 90));
    EXPECT_EQ(i % 2, 1) << i;
    EXPECT_GT(i, 20);
    EXPECT_LT(i, 28);
  }
  EXPECT_EQ(h.rendered.size(), 60u - skipped.size());
  EXPECT_EQ(h.rendered.back().ts, ReleaseHarness::Timestamp(59));
}

TEST(VideoReceiveStreamRelease, VideoIsHeldToTheAudioPlayoutDelayOrTheAudioToTheVideo) {
  struct Case {
    int audio_delay_ms;    // the audio jitter buffer's own delay
    int audio_extra_ms;    // what lip sync should ask of the audio (about)
    int64_t hold_ms;       // from arrival to the sink, which gets a frame 10 ms before its time
  };
  // 300: the video waits for the audio. 0: the video is 10 ms later, close enough.
  for (const Case& c : {Case{0, 0, 0}, Case{300, 0, 290}}) {
    ReleaseHarness h;
    constexpr int64_t kNtpMs = 3900000000000;  // the sender's NTP clock at RTP time 0
    int audio_min = 0;
    // The audio of the same sender arrives with the same transport delay (30 ms) and plays
    // after its jitter buffer's delay, or the minimum lip sync gives it.
    VideoReceiveStream::SyncSource audio;
    audio.info = [&h, &audio_min, c]() -> std::optional<StreamSyncInfo> {
      StreamSyncInfo info;
      info.rtp_rate_hz = 48000;
      info.sr_ntp_ms = kNtpMs;
      info.latest_receive_time_ms = h.now;
      info.latest_rtp_timestamp = static_cast<uint32_t>((h.now - 30 - 1000) * 48);
      info.current_delay_ms = std::max(c.audio_delay_ms, audio_min);
      return info;
    };
    audio.set_minimum_delay = [&audio_min](int ms) { audio_min = ms; };
    h.stream->SetAudioSyncSource(audio);
    h.SendReport(kNtpMs);
    for (int i = 0; i < 300; ++i) h.Send(i, 30, i % 100 == 0);
    h.RunUntil(ReleaseHarness::CaptureMs(300) + 1000);
    ASSERT_EQ(h.rendered.size(), 300u);
    // Once the delays have moved there (80 ms a second at most), within the 30 ms lip sync allows.
    for (int i = 250; i < 300; ++i) {
      const int64_t hold = h.rendered[i].at - (ReleaseHarness::CaptureMs(i) + 30);
      EXPECT_NEAR(hold, c.hold_ms, 30) << c.audio_delay_ms << " frame " << i;
    }
    EXPECT_EQ(audio_min, c.audio_extra_ms);
  }
}

TEST(VideoReceiveStreamRelease, AudioIsHeldWhenTheVideoIsLater) {
  ReleaseHarness h;
  constexpr int64_t kNtpMs = 3900000000000;
  int audio_min = 0;
  // The video travels 200 ms longer than the audio, whose own delay is 60 ms.
  VideoReceiveStream::SyncSource audio;
  audio.info = [&h, &audio_min]() -> std::optional<StreamSyncInfo> {
    StreamSyncInfo info;
    info.rtp_rate_hz = 48000;
    info.sr_ntp_ms = kNtpMs;
    info.latest_receive_time_ms = h.now;
    info.latest_rtp_timestamp = static_cast<uint32_t>((h.now - 30 - 1000) * 48);
    info.current_delay_ms = std::max(60, audio_min);
    return info;
  };
  audio.set_minimum_delay = [&audio_min](int ms) { audio_min = ms; };
  h.stream->SetAudioSyncSource(audio);
  h.SendReport(kNtpMs);
  for (int i = 0; i < 300; ++i) h.Send(i, 230, i % 100 == 0);
  h.RunUntil(ReleaseHarness::CaptureMs(300) + 1000);
  // The audio waits as long as the video travels and waits: 200 + 10 ms of its own, about.
  EXPECT_NEAR(audio_min, 210, 30);
  EXPECT_EQ(h.stream->GetStats().min_playout_delay_ms, 0);
}

TEST(VideoReceiveStreamNetworkDown, LevelFollowsTheSilenceOfTheSenderNotOfItsCamera) {
  for (bool audio_flows : {false, true}) {
    SCOPED_TRACE(audio_flows ? "audio goes on" : "everything stops");
    ReleaseHarness h;
    int64_t audio_until = 1 << 30;
    VideoReceiveStream::SyncSource audio;
    audio.info = [&h, &audio_until]() -> std::optional<StreamSyncInfo> {
      StreamSyncInfo info;
      info.latest_receive_time_ms = std::min(h.now, audio_until);
      info.latest_rtp_timestamp = static_cast<uint32_t>(info.latest_receive_time_ms * 48);
      return info;
    };
    h.stream->SetAudioSyncSource(audio);
    // Frames for 2 s, nothing from 2 s to 5 s, frames again from 5 s to 8 s.
    for (int i = 0; i < 240; ++i) {
      const int64_t at = ReleaseHarness::CaptureMs(i) - 1000;
      if (at >= 2000 && at < 5000) continue;
      h.Send(i, 20, i % 60 == 0 || i == 152);
    }
    if (!audio_flows) audio_until = 3000;  // the audio stops with the video
    std::vector<int> levels;
    for (int64_t t = 1500; t <= 8000; t += 500) {
      h.RunUntil(t);
      levels.push_back(h.stream->GetStats().network_down_level);
    }
    // Samples at 1.5, 2.0, ... 8.0 s of the clock; the video stops at 3.0 s and comes back at 6.0 s.
    EXPECT_EQ(levels[0], 0) << testing::PrintToString(levels);
    if (audio_flows) {
      for (size_t i = 0; i < levels.size(); ++i) EXPECT_LT(levels[i], 6) << testing::PrintToString(levels);
      continue;
    }
    EXPECT_EQ(std::vector<int>(levels.begin() + 4, levels.begin() + 9), (std::vector<int>{4, 6, 7, 7, 8}))
        << testing::PrintToString(levels);
    EXPECT_EQ(levels.back(), 0);
    EXPECT_EQ(levels[levels.size() - 2], 0);
  }
}

}  // namespace
}  // namespace webrtc
