#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "engine/media/engine/video_legacy_stats.h"
#include "engine/media/engine/video_receive_stream.h"
#include "engine/media/engine/video_send_stream.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecAdapters.h"
#include "platform/media/synthetic_camera.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 1111;
constexpr uint32_t kRtxSsrc = 2222;
constexpr uint32_t kReceiverSsrc = 3333;

// Carries packets between the two streams on one network thread, losing some on the way, and
// drives both streams' Process. Never delivers on the sending thread, so no stream is
// re-entered under its own lock.
class LossyLink {
 public:
  // Returns true to drop.
  using DropRule = std::function<bool(bool rtcp, std::span<const uint8_t> packet)>;

  class End : public Transport {
   public:
    End(LossyLink* link, bool to_receiver) : link_(link), to_receiver_(to_receiver) {}
    bool SendRtp(std::span<const uint8_t> p, const PacketOptions&) override {
      link_->Push(to_receiver_, false, p);
      return true;
    }
    bool SendRtcp(std::span<const uint8_t> p) override {
      link_->Push(to_receiver_, true, p);
      return true;
    }

   private:
    LossyLink* link_;
    bool to_receiver_;
  };

  LossyLink() : to_receiver_(this, true), to_sender_(this, false) {}
  ~LossyLink() { Stop(); }

  void Start(VideoSendStream* sender, VideoReceiveStream* receiver, DropRule rule) {
    sender_ = sender;
    receiver_ = receiver;
    rule_ = std::move(rule);
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  End to_receiver_;
  End to_sender_;
  std::atomic<int> dropped{0};

 private:
  struct Item {
    bool to_receiver;
    bool rtcp;
    std::vector<uint8_t> bytes;
  };
  void Push(bool to_receiver, bool rtcp, std::span<const uint8_t> p) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({to_receiver, rtcp, std::vector<uint8_t>(p.begin(), p.end())});
    cv_.notify_all();
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stop_ || !queue_.empty(); });
      std::deque<Item> items;
      items.swap(queue_);
      lock.unlock();
      for (auto& it : items) {
        if (rule_ && rule_(it.rtcp, it.bytes)) {
          ++dropped;
          continue;
        }
        if (it.to_receiver) {
          it.rtcp ? receiver_->DeliverRtcp(it.bytes) : receiver_->DeliverRtp(it.bytes);
        } else {
          sender_->DeliverRtcp(it.bytes);
        }
      }
      sender_->Process();
      receiver_->Process();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  bool stop_ = false;
  std::thread thread_;
  VideoSendStream* sender_ = nullptr;
  VideoReceiveStream* receiver_ = nullptr;
  DropRule rule_;
};

// Loses `percent` of the packets either way, from a seeded generator.
LossyLink::DropRule RandomLoss(int percent, uint32_t seed) {
  auto rng = std::make_shared<std::mt19937>(seed);
  auto mutex = std::make_shared<std::mutex>();
  return [rng, mutex, percent](bool, std::span<const uint8_t>) {
    std::lock_guard<std::mutex> lock(*mutex);
    return std::uniform_int_distribution<int>(0, 99)(*rng) < percent;
  };
}

class CounterSink : public VideoSinkInterface {
 public:
  void OnFrame(const VideoFrame& frame) override {
    auto counter = platform::media::SyntheticCamera::ReadCounter(*frame.buffer);
    std::lock_guard<std::mutex> lock(mutex);
    ++frames;
    if (counter) counters.push_back(*counter);
    times_us.insert(frame.timestamp_us);
    width = frame.width();
    height = frame.height();
  }
  std::mutex mutex;
  int frames = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> counters;
  std::set<int64_t> times_us;
};

struct Call {
  LossyLink link;
  CounterSink sink;
  std::unique_ptr<VideoSendStream> sender;
  std::unique_ptr<VideoReceiveStream> receiver;

  // The platform codecs of `codec` ("H264", "H263", "JPEG").
  explicit Call(const std::string& codec = "H264") {
    RtpHeaderExtensionMap ext;
    ext.RegisterByUri(1, kMidUri);
    ext.RegisterByUri(3, kAbsSendTimeUri);
    ext.RegisterByUri(5, kTransportSequenceNumberUri);
    ext.RegisterByUri(13, kVideoRotationUri);
    auto clock = [] { return rtc::TimeMillis(); };
    VideoSendStream::Config sc;
    sc.ssrc = kSsrc;
    sc.rtx_ssrc = kRtxSsrc;
    sc.mid = "1";
    sc.extensions = ext;
    sc.transport = &link.to_receiver_;
    sc.clock = clock;
    sc.start_bitrate_bps = 1200000;
    sc.codec_name = codec;
    MCloudRTCDefaultVideoEncoderFactory encoders;
    MCloudRTCDefaultVideoDecoderFactory decoders;
    sender = std::make_unique<VideoSendStream>(
        sc, std::make_unique<MCloudRTCVideoEncoderAdapter>(encoders.createEncoder({codec, {}})));
    VideoReceiveStream::Config rc;
    rc.remote_ssrc = kSsrc;
    rc.rtx_ssrc = kRtxSsrc;
    rc.local_ssrc = kReceiverSsrc;
    rc.rtx_associated_payload_types = {{97, 96}};
    rc.extensions = ext;
    rc.transport = &link.to_sender_;
    rc.renderer = &sink;
    rc.clock = clock;
    rc.codec_name = codec;
    receiver = std::make_unique<VideoReceiveStream>(
        rc, std::make_unique<MCloudRTCVideoDecoderAdapter>(decoders.createDecoder({codec, {}})));
  }

  // Real-time capture at 30 fps.
  void Capture(int frames) {
    auto camera = platform::media::SyntheticCamera::Create(640, 360);
    const int64_t start = rtc::TimeMillis();
    for (int i = 0; i < frames; ++i) {
      VideoFrame f;
      f.buffer = camera->NextFrame();
      f.render_time_ms = start + i * 33;
      f.timestamp_rtp = static_cast<uint32_t>(i * 3000);
      sender->OnFrame(f);
      std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(33));
    }
    // Let resends and the last frames arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
};

TEST(VideoStreamLoopbackTest, FivePercentLossIsRecoveredByNackAndRtx) {
  Call call;
  call.link.Start(call.sender.get(), call.receiver.get(), RandomLoss(5, 7));
  call.Capture(60);
  call.link.Stop();

  const auto send = call.sender->GetStats();
  const auto recv = call.receiver->GetStats();
  std::lock_guard<std::mutex> lock(call.sink.mutex);
  EXPECT_GT(call.link.dropped.load(), 0);
  EXPECT_GT(recv.nack_packets_sent, 0u);
  EXPECT_GT(send.nacks_received, 0u);
  EXPECT_GT(send.retransmitted_packets, 0u);
  EXPECT_GT(recv.rtx_packets_received, 0u);
  // Decoding goes on: most frames show (the last few may still be in flight), in capture
  // order, with short freezes.
  EXPECT_GE(call.sink.frames, 57) << "rendered " << call.sink.frames << " received "
                                  << recv.frames_received << " decoded " << recv.frames_decoded
                                  << " dropped " << recv.frames_dropped << " plis " << recv.plis_sent
                                  << " encoded " << send.frames_encoded;
  EXPECT_EQ(call.sink.width, 640);
  EXPECT_EQ(call.sink.height, 360);
  ASSERT_FALSE(call.sink.counters.empty());
  for (size_t i = 1; i < call.sink.counters.size(); ++i) {
    EXPECT_GT(call.sink.counters[i], call.sink.counters[i - 1]);
  }
  EXPECT_LT(recv.max_freeze_ms, 400);
  // Each decoded frame has a time of its own (views draw once per time stamp).
  EXPECT_EQ(call.sink.times_us.size(), static_cast<size_t>(call.sink.frames));
  EXPECT_EQ(call.sink.times_us.count(0), 0u);

  // The legacy reports carry the names the session's statistics builder reads.
  const auto sent = MakeVideoSenderReport(send, 0);
  const auto got = MakeVideoReceiverReport(recv, 0);
  EXPECT_EQ(sent.id, "ssrc_1111_send");
  EXPECT_EQ(got.id, "ssrc_1111_recv");
  EXPECT_EQ(*got.Find("mediaType"), "video");
  EXPECT_EQ(*sent.Find("googFrameWidthSent"), "640");
  EXPECT_EQ(*sent.Find("googCodecName"), "H264");
  EXPECT_EQ(*got.Find("googFrameHeightReceived"), "360");
  EXPECT_EQ(*got.Find("packetsReceived"), std::to_string(recv.packets_received));
  EXPECT_GT(std::stoi(*sent.Find("framesEncoded")), 50);
  for (const char* name : {"googFrameRateSent", "googFrameRateInput", "googFrameWidthInput",
                           "googFrameHeightInput", "googAvgEncodeMs", "packetsSent", "bytesSent",
                           "packetsLost", "qpSum"}) {
    EXPECT_NE(sent.Find(name), nullptr) << name;
  }
  for (const char* name : {"googDecodeMs", "googFrameRateDecoded", "googFrameRateOutput",
                           "bytesReceived", "googFrameRateReceived", "googFrameWidthReceived",
                           "packetsLost"}) {
    EXPECT_NE(got.Find(name), nullptr) << name;
  }
}

TEST(VideoStreamLoopbackTest, LostKeyFrameIsRecoveredThroughPli) {
  Call call;
  // Every packet of the first frame is lost, resends included: only a new key frame helps.
  auto first_frame = [](bool rtcp, std::span<const uint8_t> p) {
    if (rtcp) return false;
    RtpPacket packet;
    return packet.Parse(p) && packet.Timestamp() == 0;
  };
  call.link.Start(call.sender.get(), call.receiver.get(), first_frame);
  call.Capture(30);
  call.link.Stop();
  const auto send = call.sender->GetStats();
  const auto recv = call.receiver->GetStats();
  std::lock_guard<std::mutex> lock(call.sink.mutex);
  EXPECT_GE(recv.plis_sent, 1u);
  EXPECT_GE(send.plis_received, 1u);
  EXPECT_GE(send.key_frames_encoded, 2u);
  ASSERT_GT(call.sink.frames, 10);
  EXPECT_GT(call.sink.counters.front(), 0u);
  // RTT from the SR/RR exchange (RFC 3550 section 6.4.1) on a loopback link.
  EXPECT_GT(send.rtt_ms, 0);
  EXPECT_LT(send.rtt_ms, 200);
}

// The still-picture and H.263 platform codecs through the same lossy link: 5% random loss with
// NACK and RTX, then every packet of one frame lost for good.
class VideoStreamCodecLoopbackTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VideoStreamCodecLoopbackTest, FramesKeepDecodingThroughFivePercentLoss) {
  Call call(GetParam());
  call.link.Start(call.sender.get(), call.receiver.get(), RandomLoss(5, 11));
  call.Capture(60);
  call.link.Stop();
  const auto send = call.sender->GetStats();
  const auto recv = call.receiver->GetStats();
  std::lock_guard<std::mutex> lock(call.sink.mutex);
  EXPECT_GT(call.link.dropped.load(), 0);
  EXPECT_GT(recv.nack_packets_sent, 0u);
  // Most pictures show. A JPEG picture still waiting for a resend when the next, complete one
  // arrives is given up (every picture stands alone); the H.263 decoder holds back its first two.
  EXPECT_GE(call.sink.frames, std::string(GetParam()) == "JPEG" ? 36 : 40)
      << "received " << recv.frames_received << " decoded " << recv.frames_decoded << " nacks "
      << recv.nack_packets_sent << " resent " << send.retransmitted_packets << " encoded " << send.frames_encoded;
  EXPECT_EQ(call.sink.width, 640);
  EXPECT_EQ(call.sink.height, 360);
  ASSERT_FALSE(call.sink.counters.empty());
  for (size_t i = 1; i < call.sink.counters.size(); ++i) EXPECT_GT(call.sink.counters[i], call.sink.counters[i - 1]);
  EXPECT_EQ(recv.codec_name, GetParam());
}

TEST_P(VideoStreamCodecLoopbackTest, AFrameLostForGoodCostsOnlyWhatReferredToIt) {
  const std::string codec = GetParam();
  // No key frame by the cadence within the call: only one asked for brings the pictures back.
  field_trial::InitFieldTrialsFromString("MRTC.Video.Codec.GopSize/300/MRTC.Video.Codec.IntervalDuration/10/");
  Call call(codec);
  // Frame 10 never arrives, resends included.
  call.link.Start(call.sender.get(), call.receiver.get(), [](bool rtcp, std::span<const uint8_t> p) {
    RtpPacket packet;
    return !rtcp && packet.Parse(p) && packet.Timestamp() == 10 * 3000;
  });
  call.Capture(45);
  call.link.Stop();
  field_trial::InitFieldTrialsFromString("");
  const auto send = call.sender->GetStats();
  const auto recv = call.receiver->GetStats();
  std::lock_guard<std::mutex> lock(call.sink.mutex);
  // The camera numbers its pictures from 0.
  const auto& counters = call.sink.counters;
  auto shown = [&](uint32_t frame) { return std::count(counters.begin(), counters.end(), frame) > 0; };
  EXPECT_TRUE(shown(9));
  EXPECT_FALSE(shown(10));
  EXPECT_TRUE(shown(40)) << "frames after the loss are decoded";
  if (codec == "JPEG") {
    // Every picture stands alone: the next one shows, nobody asks for a key frame.
    EXPECT_TRUE(shown(11));
    EXPECT_EQ(recv.plis_sent, 0u);
  } else {
    // The pictures that referred to the lost one are not drawn; a key frame is asked for and sent.
    EXPECT_FALSE(shown(11));
    EXPECT_GE(recv.plis_sent, 1u);
    EXPECT_GE(send.plis_received, 1u);
    EXPECT_GE(send.key_frames_encoded, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoStreamCodecLoopbackTest, ::testing::Values("JPEG", "H263"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace webrtc
