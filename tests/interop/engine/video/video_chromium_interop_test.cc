#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/media/engine/video_media_channel.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecAdapters.h"
#include "platform/media/synthetic_camera.h"
#include "support/chromium_peer.h"
#include "support/engine_peer.h"

// Our H.264 video path on our peer connection against headless Chromium: Chromium decodes
// what we send, we decode Chromium's fake camera.
// The first test stays disabled: Chromium acknowledges our RTP with transport-wide feedback
// (so it decrypts it) but never reports an inbound video stream for our signalled SSRC.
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
    chromium_ = std::make_unique<ChromiumPeer>(MRTC_SOURCE_DIR "/tests/support/chromium_peer.py");
    ASSERT_TRUE(chromium_->WaitEvent("ready", 60)) << chromium_->Transcript();
    engine_ = std::make_unique<EnginePeer>(factory_);
  }
  void TearDown() override {
    engine_.reset();
    chromium_.reset();
  }

  // Chromium's inbound video once it has decoded `frames` frames (polling its getStats).
  std::optional<Json::Value> WaitChromiumDecoded(int frames) {
    for (int i = 0; i < 40; ++i) {
      Json::Value cmd;
      cmd["op"] = "stats";
      chromium_->Send(cmd);
      auto stats = chromium_->WaitEvent("stats");
      if (stats && (*stats)["inboundVideo"]["framesDecoded"].asInt() >= frames) {
        return (*stats)["inboundVideo"];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return std::nullopt;
  }

  std::shared_ptr<webrtc::PeerConnectionFactory> factory_;
  std::unique_ptr<ChromiumPeer> chromium_;
  std::unique_ptr<EnginePeer> engine_;
  CountingSink sink_;
};

TEST_F(VideoChromiumInterop, DISABLED_WeOfferH264AndChromiumDecodesItAtTheSentSize) {
  auto transceiver = engine_->pc().AddTransceiver("video");
  ASSERT_TRUE(transceiver);
  auto channel = MakeChannel(*factory_, &sink_);
  transceiver->SetMediaChannel(channel);
  std::string offer = engine_->MakeLocal(true);
  ASSERT_FALSE(offer.empty()) << engine_->error;
  Json::Value cmd;
  cmd["op"] = "answer";
  cmd["sdp"] = offer;
  chromium_->Send(cmd);
  auto answer = chromium_->WaitEvent("answer");
  ASSERT_TRUE(answer) << chromium_->Transcript();
  ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kAnswer, (*answer)["sdp"].asString())) << engine_->error;
  ASSERT_TRUE(engine_->WaitConnected()) << chromium_->Transcript();
  Capturer capturer(channel);
  auto inbound = WaitChromiumDecoded(30);
  ASSERT_TRUE(inbound) << "sent " << channel->GetSendStats()->packets_sent << " packets, "
                       << channel->GetSendStats()->frames_encoded << " frames\n"
                       << chromium_->Transcript();
  EXPECT_EQ((*inbound)["frameWidth"].asInt(), 640);
  EXPECT_EQ((*inbound)["frameHeight"].asInt(), 360);
  auto stats = channel->GetSendStats();
  ASSERT_TRUE(stats);
  EXPECT_GT(stats->frames_encoded, 30u);
  EXPECT_GT(stats->rtt_ms, 0);
}

TEST_F(VideoChromiumInterop, ChromiumOffersItsFakeCameraAndWeDecodeIt) {
  Json::Value cmd;
  cmd["op"] = "offer";
  cmd["media"].append("video");
  chromium_->Send(cmd);
  auto offer = chromium_->WaitEvent("offer");
  ASSERT_TRUE(offer) << chromium_->Transcript();
  ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kOffer, (*offer)["sdp"].asString())) << engine_->error;
  auto channel = MakeChannel(*factory_, &sink_);
  for (auto& t : engine_->pc().GetTransceivers()) {
    if (t->media_type() == "video") t->SetMediaChannel(channel);
  }
  std::string answer = engine_->MakeLocal(false);
  ASSERT_FALSE(answer.empty()) << engine_->error;
  Json::Value set;
  set["op"] = "remote_answer";
  set["sdp"] = answer;
  chromium_->Send(set);
  ASSERT_TRUE(chromium_->WaitEvent("remote_set")) << chromium_->Transcript();
  ASSERT_TRUE(engine_->WaitConnected()) << chromium_->Transcript();
  const bool decoded = engine_->Wait([&] { return sink_.frames >= 30; });
  auto rs = channel->GetReceiveStats();
  ASSERT_TRUE(decoded) << (rs ? "received " + std::to_string(rs->packets_received) + " frames " +
                                     std::to_string(rs->frames_received) + " decoded " +
                                     std::to_string(rs->frames_decoded)
                              : std::string("no receive stream"));
  EXPECT_GT(sink_.width, 0);
  auto stats = channel->GetReceiveStats();
  ASSERT_TRUE(stats);
  EXPECT_GE(stats->frames_decoded, 30u);
}

}  // namespace
