#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/media/engine/video_media_channel.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecFactoryAdapters.h"
#include "platform/media/synthetic_camera.h"
#include "support/chromium_peer.h"
#include "support/engine_peer.h"
#include "support/netns.h"

// Our H.264 video path on our peer connection against headless Chromium, both ways at once:
// Chromium decodes what we send, we decode Chromium's fake camera, with either side offering.
namespace {

using test_support::ChromiumPeer;
using test_support::EnginePeer;

class CountingSink : public webrtc::VideoSinkInterface {
 public:
  void OnFrame(const webrtc::VideoFrame& f) override {
    width = f.width();
    height = f.height();
    const int64_t now = rtc::TimeMillis();
    if (last_ms >= 0) max_gap_ms = std::max<int64_t>(max_gap_ms, now - last_ms);
    last_ms = now;
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0}, height{0};
  std::atomic<int64_t> last_ms{-1};
  std::atomic<int64_t> max_gap_ms{0};  // the longest freeze since the test reset it
};

struct Sizes {
  int width = 0, height = 0;
};

// The channel gets its codecs as the peer connection factory would: the default platform
// factories behind the engine's adapters, created for the negotiated format.
std::shared_ptr<cricket::VideoMediaChannel> MakeChannel(webrtc::PeerConnectionFactory& factory,
                                                        webrtc::VideoSinkInterface* sink) {
  auto encoders = std::make_shared<MCloudRTCVideoEncoderFactoryAdapter>(
      std::make_shared<MCloudRTCDefaultVideoEncoderFactory>());
  auto decoders = std::make_shared<MCloudRTCVideoDecoderFactoryAdapter>(
      std::make_shared<MCloudRTCDefaultVideoDecoderFactory>());
  return cricket::VideoMediaChannel::Create(
      factory.network_thread(),
      cricket::VideoMediaChannel::FormatEncoderFactory(
          [encoders](const webrtc::SdpVideoFormat& f) { return encoders->CreateVideoEncoder(f); }),
      cricket::VideoMediaChannel::FormatDecoderFactory(
          [decoders](const webrtc::SdpVideoFormat& f) { return decoders->CreateVideoDecoder(f); }),
      sink);
}

// 30 fps synthetic camera into the channel until stopped.
class Capturer {
 public:
  explicit Capturer(std::shared_ptr<cricket::VideoMediaChannel> channel)
      : thread_([this, channel] {
          auto camera = platform::media::SyntheticCamera::Create(640, 360);
          for (uint32_t i = 0; !stop_; ++i) {
            webrtc::VideoFrame f;
            f.buffer = camera->NextFrame();
            f.render_time_ms = rtc::TimeMillis();
            f.timestamp_rtp = static_cast<uint32_t>(f.render_time_ms * 90);
            channel->OnFrame(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
          }
        }) {}
  ~Capturer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class VideoChromiumInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = webrtc::PeerConnectionFactory::Create();
    chromium_ = std::make_unique<ChromiumPeer>(MRTC_SOURCE_DIR "/tests/interop/engine/video/chromium_video_peer.py");
    ASSERT_TRUE(chromium_->WaitEvent("ready", 60)) << chromium_->Transcript();
    engine_ = std::make_unique<EnginePeer>(factory_);
    channel_ = MakeChannel(*factory_, &sink_);
  }
  void TearDown() override {
    capturer_.reset();
    engine_.reset();
    chromium_.reset();
  }

  // Negotiates one sendrecv video section with either side offering, and starts our camera.
  void Connect(bool we_offer) {
    if (we_offer) {
      auto transceiver = engine_->pc().AddTransceiver("video");
      ASSERT_TRUE(transceiver);
      transceiver->SetMediaChannel(channel_);
      std::string offer = engine_->MakeLocal(true);
      ASSERT_FALSE(offer.empty()) << engine_->error;
      Json::Value cmd;
      cmd["op"] = "answer";
      cmd["sdp"] = offer;
      cmd["media"].append("video");
      auto answer = chromium_->Request(cmd, "answer");
      ASSERT_TRUE(answer) << chromium_->Transcript();
      ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kAnswer, (*answer)["sdp"].asString())) << engine_->error;
    } else {
      Json::Value cmd;
      cmd["op"] = "offer";
      cmd["media"].append("video");
      auto offer = chromium_->Request(cmd, "offer");
      ASSERT_TRUE(offer) << chromium_->Transcript();
      ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kOffer, (*offer)["sdp"].asString())) << engine_->error;
      for (auto& t : engine_->pc().GetTransceivers()) {
        if (t->media_type() != "video") continue;
        t->SetDirection(webrtc::RtpTransceiverDirection::kSendRecv);
        t->SetMediaChannel(channel_);
      }
      Json::Value set;
      set["op"] = "remote_answer";
      set["sdp"] = engine_->MakeLocal(false);
      ASSERT_FALSE(set["sdp"].asString().empty()) << engine_->error;
      ASSERT_TRUE(chromium_->Request(set, "remote_set")) << chromium_->Transcript();
    }
    ASSERT_TRUE(engine_->WaitConnected()) << chromium_->Transcript();
    capturer_ = std::make_unique<Capturer>(channel_);
  }

  std::optional<Json::Value> Stats() {
    Json::Value cmd;
    cmd["op"] = "stats";
    return chromium_->Request(cmd, "stats");
  }

  // Chromium's stats once its inbound video has decoded `frames` frames.
  std::optional<Json::Value> WaitChromiumDecoded(uint32_t frames, int seconds = 15) {
    for (int i = 0; i < seconds * 4; ++i) {
      auto stats = Stats();
      if (stats && (*stats)["inboundVideo"]["framesDecoded"].asUInt() >= frames) return stats;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return std::nullopt;
  }

  std::string OurStats() const {
    std::string s;
    if (auto st = channel_->GetSendStats()) {
      s += "sent " + std::to_string(st->packets_sent) + " packets, " + std::to_string(st->frames_encoded) +
           " frames, " + std::to_string(st->nacks_received) + " nacks, " + std::to_string(st->plis_received) +
           " plis, " + std::to_string(st->retransmitted_packets) + " resent, rtt " + std::to_string(st->rtt_ms) +
           " target " + std::to_string(st->target_bitrate_bps) + " actual " + std::to_string(st->actual_bitrate_bps) +
           " keys " + std::to_string(st->key_frames_encoded) + "; ";
    }
    if (auto rs = channel_->GetReceiveStats()) {
      s += "received " + std::to_string(rs->packets_received) + " packets, " + std::to_string(rs->frames_received) +
           " frames, decoded " + std::to_string(rs->frames_decoded) + ", plis sent " + std::to_string(rs->plis_sent);
    }
    return s + "\n";
  }

  std::shared_ptr<webrtc::PeerConnectionFactory> factory_;
  std::unique_ptr<ChromiumPeer> chromium_;
  std::unique_ptr<EnginePeer> engine_;
  CountingSink sink_;
  std::shared_ptr<cricket::VideoMediaChannel> channel_;
  std::unique_ptr<Capturer> capturer_;
};

class VideoChromiumInteropBothWays : public VideoChromiumInterop,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(VideoChromiumInteropBothWays, EachSideDecodesTheOthersH264AtTheSentSize) {
  ASSERT_NO_FATAL_FAILURE(Connect(GetParam()));
  auto stats = WaitChromiumDecoded(30);
  ASSERT_TRUE(stats) << OurStats() << chromium_->Transcript();
  EXPECT_EQ((*stats)["inboundVideo"]["frameWidth"].asInt(), 640);
  EXPECT_EQ((*stats)["inboundVideo"]["frameHeight"].asInt(), 360);
  ASSERT_TRUE(engine_->Wait([&] { return sink_.frames >= 30; })) << OurStats();
  stats = Stats();
  ASSERT_TRUE(stats);
  EXPECT_EQ(sink_.width, (*stats)["outboundVideo"]["frameWidth"].asInt());
  EXPECT_EQ(sink_.height, (*stats)["outboundVideo"]["frameHeight"].asInt());
  auto send = channel_->GetSendStats();
  ASSERT_TRUE(send);
  EXPECT_GT(send->rtt_ms, 0);  // Chromium's receiver reports name our SSRC
  auto receive = channel_->GetReceiveStats();
  ASSERT_TRUE(receive);
  EXPECT_GE(receive->frames_decoded, 30u);
}

INSTANTIATE_TEST_SUITE_P(H264, VideoChromiumInteropBothWays, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? std::string("WeOffer") : std::string("ChromiumOffers");
                         });

// Packet filtering on lo of this test's own network namespace: every packet arrives through the
// input hook once, so a rule there acts on both directions; dropping there (not on output) keeps
// the loss silent for the sender, as on a real link.
class Filter {
 public:
  Filter() { ok_ = Nft("add table inet video_loss") && Nft("add chain inet video_loss in { type filter hook input priority 0; }"); }
  ~Filter() { Nft("delete table inet video_loss"); }
  bool ok() const { return ok_; }
  // RTP only (version 2, not an RTCP packet type): ICE, DTLS and RTCP pass.
  bool DropAllRtp() {
    return Nft("add rule inet video_loss in meta l4proto udp @th,64,2 2 @th,72,8 != 192-223 drop");
  }
  bool DropPercent(int percent) {
    return Nft("add rule inet video_loss in meta l4proto udp numgen random mod 100 < " + std::to_string(percent) +
               " drop");
  }
  bool Clear() { return Nft("flush chain inet video_loss in"); }

 private:
  static bool Nft(const std::string& rule) { return std::system(("nft '" + rule + "' >/dev/null 2>&1").c_str()) == 0; }
  bool ok_ = false;
};

// Both ways at once: the first key frames are lost (every RTP packet dropped until the streams
// run), so each receiver has only delta frames and must ask for a key frame with PLI; then with 5%
// loss NACK and RTX keep decoding going with short freezes.
TEST_F(VideoChromiumInterop, LostKeyFrameComesBackThroughPliAndNackRtxRecoverFivePercentLoss) {
  if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs a loopback-only network namespace";
  // No periodic key frames: only a PLI brings one.
  const std::string trials = webrtc::field_trial::GetFieldTrialString();
  webrtc::field_trial::InitFieldTrialsFromString("MRTC.Video.Codec.GopSize/100000/MRTC.Video.Codec.IntervalDuration/10000/");
  struct Restore {
    std::string trials;
    ~Restore() { webrtc::field_trial::InitFieldTrialsFromString(trials); }
  } restore{trials};
  Filter filter;
  ASSERT_TRUE(filter.ok() && filter.DropAllRtp()) << "nftables unavailable";
  ASSERT_NO_FATAL_FAILURE(Connect(true));
  ASSERT_TRUE(engine_->Wait([&] {
    auto s = channel_->GetSendStats();
    return s && s->frames_encoded >= 20;
  }));
  ASSERT_TRUE(filter.Clear());
  auto stats = WaitChromiumDecoded(30);
  ASSERT_TRUE(stats) << OurStats() << chromium_->Transcript();
  EXPECT_GT((*stats)["inboundVideo"]["pliCount"].asInt(), 0);
  ASSERT_TRUE(engine_->Wait([&] { return sink_.frames >= 30; })) << OurStats();
  auto send = channel_->GetSendStats();
  auto receive = channel_->GetReceiveStats();
  ASSERT_TRUE(send && receive);
  EXPECT_GT(send->plis_received + send->firs_received, 0u);
  EXPECT_GE(send->key_frames_encoded, 2u);
  EXPECT_GT(receive->plis_sent, 0u);

  ASSERT_TRUE(filter.DropPercent(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the recovery above is behind us
  sink_.max_gap_ms = 0;
  auto before = Stats();
  const int frames_before = sink_.frames;
  const auto received_before = channel_->GetReceiveStats();
  const auto sent_before = channel_->GetSendStats();
  ASSERT_TRUE(before);
  std::this_thread::sleep_for(std::chrono::seconds(6));
  auto after = Stats();
  ASSERT_TRUE(after);
  const auto& in0 = (*before)["inboundVideo"];
  const auto& in1 = (*after)["inboundVideo"];
  // Decoding goes on both ways (nearly every frame sent is shown) and no freeze lasts long.
  const int we_sent = static_cast<int>(channel_->GetSendStats()->frames_encoded - sent_before->frames_encoded);
  const int they_sent = (*after)["outboundVideo"]["framesEncoded"].asInt() -
                        (*before)["outboundVideo"]["framesEncoded"].asInt();
  EXPECT_GT(in1["framesDecoded"].asInt() - in0["framesDecoded"].asInt(), we_sent * 8 / 10) << OurStats();
  EXPECT_GT(in1["nackCount"].asInt(), in0["nackCount"].asInt());
  EXPECT_GT(in1["retransmittedPacketsReceived"].asInt(), in0["retransmittedPacketsReceived"].asInt());
  EXPECT_LT(in1["totalFreezesDuration"].asDouble() - in0["totalFreezesDuration"].asDouble(), 1.0);
  EXPECT_GT(sink_.frames - frames_before, they_sent * 8 / 10) << OurStats();
  EXPECT_LT(sink_.max_gap_ms, 600);
  const auto received = channel_->GetReceiveStats();
  EXPECT_GT(received->nack_packets_sent, received_before->nack_packets_sent);
  EXPECT_GT(received->rtx_packets_received, received_before->rtx_packets_received);
  EXPECT_GT(channel_->GetSendStats()->retransmitted_packets, send->retransmitted_packets);
}

}  // namespace
