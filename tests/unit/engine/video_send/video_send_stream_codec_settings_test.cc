#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/api/video_codecs/video_encoder_config.h"
#include "engine/media/engine/video_send_stream.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "platform/media/pixel_buffer.h"

// What the send stream gives its encoder: the mode of the content, the H.264 and H.265 blocks of
// the encoder-specific settings, and a new initialisation when any of them changes.
namespace webrtc {
namespace {

class RecordingEncoder : public VideoEncoder {
 public:
  int InitEncode(const VideoCodec& codec, const Settings&) override {
    inits.push_back(codec);
    return kOk;
  }
  int RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override {
    callback_ = callback;
    return kOk;
  }
  int Release() override { return kOk; }
  // Delivers a small frame at once.
  int Encode(const VideoFrame& frame, const std::vector<VideoFrameType>& types) override {
    ++encodes;
    EncodedImage image;
    std::vector<uint8_t> bytes = {0, 0, 0, 1, 0x40, 0x01, 0xAA, 0, 0, 0, 1, 0x26, 0x01, 0xBB};
    bytes.resize(std::max(bytes.size(), frame_bytes), 0x55);
    image.SetEncodedData(std::move(bytes));
    image.SetTimestamp(frame.timestamp_rtp);
    image._frameType = types.empty() ? VideoFrameType::kVideoFrameDelta : types[0];
    image._encodedWidth = static_cast<uint32_t>(frame.width());
    image._encodedHeight = static_cast<uint32_t>(frame.height());
    if (callback_) callback_->OnEncodedImage(image, CodecSpecificInfo{});
    return kOk;
  }
  void SetRates(uint32_t, uint32_t) override {}
  std::string ImplementationName() const override { return "recording"; }

  std::vector<VideoCodec> inits;
  size_t frame_bytes = 0;
  int encodes = 0;

 private:
  EncodedImageCallback* callback_ = nullptr;
};

class CountingTransport : public Transport {
 public:
  bool SendRtp(std::span<const uint8_t> p, const PacketOptions&) override {
    RtpPacket packet;
    if (packet.Parse(p)) ++rtp;
    return true;
  }
  bool SendRtcp(std::span<const uint8_t>) override { return true; }
  int rtp = 0;
};

struct Stream {
  CountingTransport transport;
  RecordingEncoder* encoder = nullptr;
  std::unique_ptr<VideoSendStream> stream;
  uint32_t rtp_ts = 0;

  explicit Stream(const std::string& codec) {
    VideoSendStream::Config c;
    c.ssrc = 1;
    c.codec_name = codec;
    c.use_pacer = false;
    c.transport = &transport;
    c.clock = [] { return int64_t{1000}; };
    auto e = std::make_unique<RecordingEncoder>();
    encoder = e.get();
    stream = std::make_unique<VideoSendStream>(c, std::move(e));
  }
  void Frame(int width = 64, int height = 64) {
    VideoFrame f;
    f.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, width, height);
    f.render_time_ms = 1000;
    f.timestamp_rtp = rtp_ts += 3000;
    stream->OnFrame(f);
  }
};

TEST(VideoSendStreamCodecSettings, ScreenContentIsEncodedInScreenModeWithoutFrameDropping) {
  struct Case {
    const char* codec;
    VideoCodecType type;
  } cases[] = {{"H264", kVideoCodecH264}, {"H265", kVideoCodecH265}, {"H263", kVideoCodecH263},
               {"JPEG", kVideoCodecJPEG}};
  for (const Case& c : cases) {
    Stream s(c.codec);
    s.Frame();
    s.Frame();
    ASSERT_EQ(s.encoder->inits.size(), 1u) << c.codec;
    const VideoCodec camera = s.encoder->inits.back();
    EXPECT_EQ(camera.codecType, c.type);
    EXPECT_EQ(camera.mode, VideoCodecMode::kRealtimeVideo);
    // A change of content starts the encoder again with the screen settings, and back.
    s.stream->SetScreencast(true);
    s.Frame();
    ASSERT_EQ(s.encoder->inits.size(), 2u) << c.codec;
    const VideoCodec screen = s.encoder->inits.back();
    EXPECT_EQ(screen.mode, VideoCodecMode::kScreensharing);
    if (c.type == kVideoCodecH264) {
      EXPECT_TRUE(camera.H264().frameDroppingOn);
      EXPECT_FALSE(screen.H264().frameDroppingOn);
      EXPECT_EQ(screen.H264().keyFrameInterval, 3000);
    } else if (c.type == kVideoCodecH265) {
      EXPECT_TRUE(camera.H265().frameDroppingOn);
      EXPECT_FALSE(screen.H265().frameDroppingOn);
      EXPECT_EQ(screen.H265().keyFrameInterval, 3000);
      EXPECT_EQ(screen.H265().spsData, nullptr);
    } else {
      // No encoder-specific settings: the block stays zero.
      EXPECT_TRUE(screen.CodecSpecificEquals(VideoCodec())) << c.codec;
    }
    s.stream->SetScreencast(true);  // no change
    s.Frame();
    EXPECT_EQ(s.encoder->inits.size(), 2u);
    s.stream->SetScreencast(false);
    s.Frame();
    ASSERT_EQ(s.encoder->inits.size(), 3u);
    EXPECT_EQ(s.encoder->inits.back().mode, VideoCodecMode::kRealtimeVideo);
  }
}

// Frames far above the target rate: a camera stream leaves frames out until the excess drains;
// screen content, and codecs without frame dropping, encode every frame.
TEST(VideoSendStreamCodecSettings, TheFrameDropperWorksWhereFrameDroppingIsOn) {
  struct Case {
    const char* codec;
    bool screen;
    bool drops;
  } cases[] = {{"H264", false, true}, {"H265", false, true}, {"H264", true, false}, {"H263", false, false}};
  for (const Case& c : cases) {
    Stream s(c.codec);
    s.stream->SetScreencast(c.screen);
    s.encoder->frame_bytes = 250000;  // 2 Mbit a frame, the clock standing still
    for (int i = 0; i < 5; ++i) s.Frame();
    const auto stats = s.stream->GetStats();
    EXPECT_EQ(stats.frames_dropped_by_rate > 0, c.drops) << c.codec << " screen " << c.screen;
    EXPECT_EQ(s.encoder->encodes, c.drops ? 1 : 5) << c.codec << " screen " << c.screen;
  }
}

TEST(VideoSendStreamCodecSettings, EncoderSpecificSettingsFillOnlyTheirOwnBlock) {
  auto h265 = ConfigureVideoEncoderSettings("h265", true);
  ASSERT_TRUE(h265);
  VideoCodec codec;
  codec.codecType = kVideoCodecH265;
  FillSendCodecSpecifics(h265.get(), &codec);
  EXPECT_FALSE(codec.H265()->frameDroppingOn);
  EXPECT_EQ(codec.H265()->keyFrameInterval, 3000);
  // The same settings on an H.264 codec leave its block alone.
  VideoCodec other;
  other.codecType = kVideoCodecH264;
  h265->FillEncoderSpecificSettings(&other);
  EXPECT_EQ(other.H264()->keyFrameInterval, 0);
  // No settings: H.264 gets its defaults, the others nothing.
  FillSendCodecSpecifics(nullptr, &other);
  EXPECT_TRUE(other.H264()->frameDroppingOn);
  EXPECT_FALSE(ConfigureVideoEncoderSettings("H263", false));
  EXPECT_FALSE(ConfigureVideoEncoderSettings("JPEG", true));
}

}  // namespace
}  // namespace webrtc
