#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/media/engine/video_media_channel.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecAdapters.h"
#include "platform/media/synthetic_camera.h"
#include "support/chromium_peer.h"
#include "support/engine_peer.h"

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
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0}, height{0};
};

struct Sizes {
  int width = 0, height = 0;
};

std::shared_ptr<cricket::VideoMediaChannel> MakeChannel(webrtc::PeerConnectionFactory& factory,
                                                        webrtc::VideoSinkInterface* sink) {
  return cricket::VideoMediaChannel::Create(
      factory.network_thread(),
      [] {
        return std::make_unique<MCloudRTCVideoEncoderAdapter>(
            MCloudRTCVideoEncoderH264::initWithCodecInfo({"H264", {}}));
      },
      [] { return std::make_unique<MCloudRTCVideoDecoderAdapter>(MCloudRTCVideoDecoderH264::init()); },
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
           " plis; ";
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

}  // namespace
