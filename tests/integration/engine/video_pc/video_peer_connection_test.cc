#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/media/engine/video_media_channel.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/pc/media_session.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecFactoryAdapters.h"
#include "platform/media/synthetic_camera.h"
#include "support/engine_peer.h"

// The H.264 and H.265 video paths plugged into two of our own peer connections on loopback.
namespace {

using test_support::EnginePeer;

class CounterSink : public webrtc::VideoSinkInterface {
 public:
  void OnFrame(const webrtc::VideoFrame& f) override {
    if (auto c = platform::media::SyntheticCamera::ReadCounter(*f.buffer)) last_counter = *c;
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<uint32_t> last_counter{0};
};

// Codecs for the negotiated format from the default factories, as the peer connection factory
// gets them.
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

class VideoPeerConnectionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VideoPeerConnectionTest, FramesFlowBetweenTwoPeerConnections) {
  auto factory = webrtc::PeerConnectionFactory::Create();
  auto a = std::make_unique<EnginePeer>(factory);
  auto b = std::make_unique<EnginePeer>(factory);
  CounterSink sink_a, sink_b;
  auto ta = a->pc().AddTransceiver("video");
  ASSERT_TRUE(ta);
  // Only the codec under test (and its RTX) is offered.
  std::vector<cricket::Codec> codecs;
  const auto all = webrtc::MediaSessionDescriptionFactory::DefaultVideoCodecs();
  for (const auto& c : all) {
    if (c.Is(GetParam())) {
      codecs.push_back(c);
      for (const auto& r : all) {
        if (r.Is("rtx") && r.GetParam("apt") == std::to_string(c.id)) codecs.push_back(r);
      }
    }
  }
  ASSERT_FALSE(codecs.empty());
  ta->SetCodecPreferences(codecs);
  auto ca = MakeChannel(*factory, &sink_a);
  ta->SetMediaChannel(ca);
  std::string offer = a->MakeLocal(true);
  ASSERT_FALSE(offer.empty()) << a->error;
  ASSERT_TRUE(b->SetRemote(webrtc::SdpType::kOffer, offer)) << b->error;
  auto cb = MakeChannel(*factory, &sink_b);
  for (auto& t : b->pc().GetTransceivers()) {
    if (t->media_type() == "video") t->SetMediaChannel(cb);
  }
  std::string answer = b->MakeLocal(false);
  ASSERT_FALSE(answer.empty()) << b->error;
  ASSERT_TRUE(a->SetRemote(webrtc::SdpType::kAnswer, answer)) << a->error;
  ASSERT_TRUE(a->WaitConnected());
  ASSERT_TRUE(b->WaitConnected());

  std::atomic<bool> stop{false};
  std::thread capture([&] {
    auto camera = platform::media::SyntheticCamera::Create(640, 360);
    while (!stop) {
      webrtc::VideoFrame f;
      f.buffer = camera->NextFrame();
      f.render_time_ms = rtc::TimeMillis();
      f.timestamp_rtp = static_cast<uint32_t>(f.render_time_ms * 90);
      ca->OnFrame(f);
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
  });
  const bool got = b->Wait([&] { return sink_b.frames >= 20; });
  stop = true;
  capture.join();
  auto send = ca->GetSendStats();
  auto recv = cb->GetReceiveStats();
  ASSERT_TRUE(send);
  EXPECT_TRUE(got) << "sent " << send->packets_sent << ", received "
                   << (recv ? recv->packets_received : 0);
  EXPECT_GT(sink_b.last_counter.load(), 0u);
  EXPECT_EQ(send->codec_name, GetParam());
  ASSERT_TRUE(recv);
  EXPECT_EQ(recv->codec_name, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoPeerConnectionTest, ::testing::Values("H264", "H265", "H263"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
