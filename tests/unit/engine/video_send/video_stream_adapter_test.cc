// Adaptation of a send stream: the degradation preference decides whether an encoder or a link
// that cannot keep up costs pixels or frames.
#include "engine/media/engine/video_stream_adapter.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/media/engine/video_send_stream.h"
#include "engine/rtc_base/field_trial.h"

namespace webrtc {
namespace {

using Preference = DegradationPreference;

TEST(VideoStreamAdapter, StepsFollowThePreferenceAndComeBackWhenThereIsRoom) {
  struct Case {
    Preference preference;
    bool cpu;  // else the link
    VideoStreamAdapter::Restriction after_two_downs;
  };
  const int vga = 640 * 480;
  // The steps use integer arithmetic. Pixels go 307200, 184320, 110592, and frame rate goes 30,
  // 20, 13. The balanced case ends at 15 and not 13 because of its floor. An empty optional means
  // that this side is not restricted.
  const Case cases[] = {
      {Preference::MAINTAIN_FRAMERATE, true, {vga * 3 / 5 * 3 / 5, std::nullopt}},
      {Preference::MAINTAIN_RESOLUTION, false, {std::nullopt, 30 * 2 / 3 * 2 / 3}},
      {Preference::BALANCED, true, {std::nullopt, 15}},  // frames first, down to 15
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.preference));
    VideoStreamAdapter adapter(c.preference, 30);
    VideoStreamAdapter::Input over;
    over.source_pixels = over.sent_pixels = vga;
    over.input_fps = 30;
    // One cause at a time: 40 ms is longer than the 33 ms between frames at 30 fps, while the link
    // has plenty of room, and in the link case it is the other way round.
    over.avg_encode_ms = c.cpu ? 40 : 5;
    over.target_bps = c.cpu ? 3000000 : 150000;
    // Two overused checks make one step.
    for (int i = 0; i < 4; ++i) adapter.Check(over);
    EXPECT_EQ(adapter.restriction(), c.after_two_downs);
    EXPECT_EQ(adapter.reason(), c.cpu ? VideoStreamAdapter::Reason::kCpu : VideoStreamAdapter::Reason::kBandwidth);
    // Room again: five quiet checks per step up, until nothing is restricted.
    VideoStreamAdapter::Input quiet = over;
    quiet.avg_encode_ms = 5;
    quiet.target_bps = 5000000;
    // Fifty quiet checks are enough for ten steps up although only two were taken down, so the
    // surplus also shows that nothing happens once the restriction is gone.
    for (int i = 0; i < 50; ++i) adapter.Check(quiet);
    EXPECT_EQ(adapter.restriction(), VideoStreamAdapter::Restriction{});
    EXPECT_EQ(adapter.reason(), VideoStreamAdapter::Reason::kNone);
  }
  VideoStreamAdapter off(Preference::DISABLED, 30);
  VideoStreamAdapter::Input over;
  over.source_pixels = over.sent_pixels = vga;
  over.input_fps = 30;
  over.avg_encode_ms = 60;
  // Ten checks would make five steps with any other preference, and Check must report no change
  // for each of them.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(off.Check(over));
}

// An encoder that takes 45 ms a frame on the test's clock and keeps the size of each frame.
class SlowEncoder : public VideoEncoder {
 public:
  // The stream owns the encoder, so the results go into variables of the test. Both must be
  // declared before the stream in order to outlive it.
  SlowEncoder(int64_t* now, std::vector<int>* widths) : now_(now), widths_(widths) {}
  int InitEncode(const VideoCodec&, const Settings&) override { return kOk; }
  int RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override {
    callback_ = callback;
    return kOk;
  }
  int Release() override { return kOk; }
  // The clock moves before the callback runs, so the stream sees 45 ms pass between handing over
  // the frame and getting the image. Moving it afterwards would make the encoder look instant.
  int Encode(const VideoFrame& frame, const std::vector<VideoFrameType>& types) override {
    *now_ += 45;
    widths_->push_back(frame.width());
    EncodedImage image;
    image.SetEncodedData(std::vector<uint8_t>{0, 0, 0, 1, 0x41, 0x9A, 1, 2, 3});
    // Milliseconds times 90 gives the 90 kHz RTP clock: 33 ms is 2970 ticks.
    image.SetTimestamp(static_cast<uint32_t>(frame.render_time_ms * 90));
    image.capture_time_ms_ = frame.render_time_ms;
    image._encodedWidth = frame.width();
    image._encodedHeight = frame.height();
    image._frameType = types.empty() ? VideoFrameType::kVideoFrameDelta : types[0];
    CodecSpecificInfo info;
    info.codecType = kVideoCodecH264;
    if (callback_) callback_->OnEncodedImage(image, info);
    return kOk;
  }
  void SetRates(uint32_t, uint32_t) override {}
  std::string ImplementationName() const override { return "slow"; }

 private:
  int64_t* now_;
  std::vector<int>* widths_;
  EncodedImageCallback* callback_ = nullptr;
};

class NullTransport : public Transport {
 public:
  bool SendRtp(std::span<const uint8_t>, const PacketOptions&) override { return true; }
  bool SendRtcp(std::span<const uint8_t>) override { return true; }
};

TEST(VideoSendStreamAdaptation, TheConfiguredPreferenceDecidesWhatASlowEncoderCosts) {
  for (const char* preference : {"MAINTAIN_FRAMERATE", "MAINTAIN_RESOLUTION"}) {
    SCOPED_TRACE(preference);
    // The trial has to be in place before the stream is constructed below.
    field_trial::InitFieldTrialsFromString(std::string("MRTC-Video-Degradation-Preference/") + preference + "/");
    int64_t now = 1000;
    std::vector<int> widths;
    NullTransport transport;
    VideoSendStream::Config c;
    c.ssrc = 5;
    c.transport = &transport;
    c.clock = [&] { return now; };
    VideoSendStream stream(c, std::make_unique<SlowEncoder>(&now, &widths));
    // 30 frames a second of VGA for 12 s; the encoder can do about 22.
    for (int64_t t = 1000; t < 13000; t += 33) {
      // Time only moves forward. The first frame leaves the clock at 1045, so the frame due at
      // 1033 is handed over late at 1045 and the next one at 1090. The delay builds up until the
      // stream adapts; once frames cost less time than they bring, the clock waits for the next
      // one.
      if (now < t) now = t;
      VideoFrame frame;
      frame.buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, 640, 480);
      frame.render_time_ms = t;
      frame.timestamp_us = t * 1000;
      stream.OnFrame(frame);
      stream.Process();
    }
    // Cleared before the first ASSERT, which returns from the test on failure and would otherwise
    // leave the trial set for later tests.
    field_trial::InitFieldTrialsFromString("");
    const auto stats = stream.GetStats();
    ASSERT_GT(widths.size(), 30u);
    if (std::string(preference) == "MAINTAIN_FRAMERATE") {
      EXPECT_LT(widths.back(), 640);
      EXPECT_TRUE(stats.cpu_limited_resolution);
      EXPECT_FALSE(stats.cpu_limited_framerate);
    } else {
      // The width must stay untouched here. The encoder alone could still manage 1000 / 45 = 22
      // frames a second, so a rate below 20 comes from the restriction and not just from the
      // encoder being slow.
      EXPECT_EQ(widths.back(), 640);
      EXPECT_TRUE(stats.cpu_limited_framerate);
      EXPECT_LT(stats.encode_frame_rate, 20);
    }
    EXPECT_GT(stats.adapt_changes, 0);
  }
}

}  // namespace
}  // namespace webrtc
