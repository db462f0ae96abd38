/*
 * Drives the H.265 encoder and decoder with numbered pictures from a synthetic camera. Encode
 * turns a count of camera frames into encoded images, which one test hands to ffprobe as a raw
 * stream and another feeds to the decoder, whose pictures DecodedSink gathers. Both codecs answer
 * through callbacks, so the tests wait for the expected number of results before reading them.
 * Field trials and the system version are set through static calls and outlive a test, so the
 * fixture puts both back after each one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH265.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH265.h"
#include "tests/integration/engine/video_codec/h264_test_support.h"

// libx265 keeps about a kilobyte per opened encoder that it never frees (it happens with the
// library alone); under LeakSanitizer that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:x265_malloc\n"; }

namespace {

using mrtc_test::EncodedSink;
using mrtc_test::MakeFrame;
using mrtc_test::RunCommand;
using mrtc_test::TestSeiDelegate;

// Failures in here are EXPECT checks: they are recorded, but the images gathered so far are still
// returned, so callers check the size with ASSERT before indexing. A null delegate encodes without
// SEI.
std::vector<MCloudRTCEncodedImage> Encode(int count, std::shared_ptr<TestSeiDelegate> delegate) {
  auto encoder = MCloudRTCVideoEncoderH265::initWithCodecInfo({"H265", {}});
  EncodedSink sink;
  encoder->setCallback(sink.Callback());
  if (delegate) encoder->setDelegate(delegate);
  MCloudRTCVideoEncoderSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.startBitrate = 800;
  settings.maxFramerate = 120;
  EXPECT_EQ(encoder->startEncodeWithSettings(settings, 1), 0);
  // Settings take kilobits and the encoder reports bits, so 800 becomes 800000; the 120 frames a
  // second asked for come back as 60.
  EXPECT_EQ(encoder->targetBitrateBps(), 800000u);
  EXPECT_EQ(encoder->encoderFrameRate(), 60u);  // capped
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  for (int i = 0; i < count; ++i) EXPECT_EQ(encoder->encode(MakeFrame(camera->NextFrame(), i), nullptr, {}), 0);
  EXPECT_TRUE(sink.WaitFor(count));
  // The callback holds a plain pointer to the sink, and the sink, declared after the encoder, is
  // destroyed first, so the encoder is released while the sink still exists.
  encoder->releaseEncoder();
  return sink.frames;
}

struct DecodedSink {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<MCloudRTCVideoFrame> frames;
  MCloudRTCVideoDecoderCallback Callback() {
    return [this](const MCloudRTCVideoFrame& f) {
      std::lock_guard<std::mutex> lock(mutex);
      frames.push_back(f);
      cv.notify_all();
    };
  }
  // The predicate is tested under the lock before any waiting, so frames that came early count;
  // after 20 seconds without enough frames the result is false.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return frames.size() >= n; });
  }
};

class MCloudRTCVideoCodecH265Test : public ::testing::Test {
 protected:
  void TearDown() override {
    webrtc::field_trial::InitFieldTrialsFromString("");
    MCloudRTCVideoEncoderH264::setSystemVersion("12");
  }
};

TEST_F(MCloudRTCVideoCodecH265Test, EncoderStreamIsHevcWithKeyFramesAsConfiguredAndSeiOnRequestedFrames) {
  webrtc::field_trial::InitFieldTrialsFromString("MRTC.Video.Codec.GopSize/10/MRTC.Video.Codec.IntervalDuration/2/");
  auto delegate = std::make_shared<TestSeiDelegate>();
  delegate->frames = {0, 3};
  auto frames = Encode(20, delegate);
  ASSERT_EQ(frames.size(), 20u);
  EXPECT_EQ(delegate->codec, "H265");
  EXPECT_EQ(delegate->buffer_size, 1400u);
  char name[] = "/tmp/mrtc_h265_XXXXXX";
  close(mkstemp(name));
  {
    // The inner scope closes and so flushes the stream before ffprobe opens the file by name.
    std::ofstream out(name, std::ios::binary);
    for (const auto& f : frames) out.write(reinterpret_cast<const char*>(f.buffer->data()), f.buffer->size());
  }
  const std::string probe = RunCommand(std::string("ffprobe -v error -f hevc -show_entries "
                                                   "stream=codec_name,profile,width,height:frame=key_frame "
                                                   "-of csv=p=0 ") + name);
  unlink(name);
  EXPECT_NE(probe.find("hevc,Main,640,360"), std::string::npos) << probe;
  std::istringstream lines(probe);
  std::string line, keys;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // One line a frame: its key flag, with a comma when side data (our SEI) follows.
    if ((line[0] == '0' || line[0] == '1') && (line.size() == 1 || line[1] == ',')) keys += line[0];
  }
  // With a GOP of 10, frames 0 and 10 of the 20 are key frames. The line about the stream starts
  // with 'h', so it adds nothing to the string.
  EXPECT_EQ(keys, "10000000001000000000") << probe;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].frameType == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey, i % 10 == 0) << i;
    EXPECT_EQ(frames[i].qp, -1);
    const std::string bytes(frames[i].buffer->begin(), frames[i].buffer->end());
    // 0x4E 0x01 is the two-byte header of NAL type 39, as (0x4E >> 1) & 0x3F is 39, and 0x05 is
    // the payload type. Three bytes can also turn up by chance in picture data, so the frame's own
    // text must be there too.
    const bool has_sei = bytes.find(std::string("\x4e\x01\x05", 3)) != std::string::npos &&
                         bytes.find("frame " + std::to_string(i)) != std::string::npos;
    EXPECT_EQ(has_sei, i == 0 || i == 3) << i;
  }
  // A key frame starts VPS, SPS, PPS, then the SEI bytes.
  const auto& key = *frames[0].buffer;
  ASSERT_GT(key.size(), 5u);
  // Index 4 is the first byte after the four-byte start code. H.265 keeps the type in the middle
  // six bits, so 0x40 gives 32, the VPS.
  EXPECT_EQ((key[4] >> 1) & 0x3F, 32);
}

TEST_F(MCloudRTCVideoCodecH265Test, DecoderShowsOurFramesAndHandsOverSeiButKeepsTheTimestampSyncOne) {
  auto encode_sei = std::make_shared<TestSeiDelegate>();
  encode_sei->frames = {2};
  auto frames = Encode(8, encode_sei);
  ASSERT_EQ(frames.size(), 8u);
  // A timestamp-sync prefix SEI in front of frame 1 stays with the decoder.
  std::vector<uint8_t> sync = {0x4E, 0x01, 0x05, 24, 0x54, 0x80, 0x83, 0x97, 0xF0, 0x23, 0x47,
                               0x4B, 0xB7, 0xF7, 0x4F, 0x32, 0xB5, 0x4E, 0x06, 0xAC};
  // Two header bytes, the type, the size and 24 payload bytes make 28: the 16 identifying bytes
  // are listed above and eight filler bytes follow. The 0x80 pushed next ends the NAL unit.
  sync.resize(28, 0x11);
  sync.push_back(0x80);
  EXPECT_TRUE(MCloudRTCVideoDecoderH265::IsTimestampSyncSei(sync.data(), sync.size()));
  std::vector<uint8_t> with_sync = {0, 0, 0, 1};
  with_sync.insert(with_sync.end(), sync.begin(), sync.end());
  with_sync.insert(with_sync.end(), frames[1].buffer->begin(), frames[1].buffer->end());
  frames[1].buffer = std::make_shared<const std::vector<uint8_t>>(with_sync);

  auto decoder = MCloudRTCVideoDecoderH265::init();
  DecodedSink sink;
  decoder->setCallback(sink.Callback());
  auto decode_sei = std::make_shared<TestSeiDelegate>();
  decoder->setDelegate(decode_sei);
  // No VPS yet: no format.
  EXPECT_EQ(decoder->decode(frames[1], false, nullptr, 0), -1);
  // The same decoder now starts from frame 0, a key frame, so the refused call above must have
  // left it usable.
  for (auto& f : frames) {
    f.ssrc = 77;
    ASSERT_EQ(decoder->decode(f, false, nullptr, 0), 0);
  }
  ASSERT_TRUE(sink.WaitFor(8));
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(sink.frames[i].width(), 640);
    auto counter = platform::media::SyntheticCamera::ReadCounter(*sink.frames[i].buffer->pixelBuffer());
    ASSERT_TRUE(counter) << i;
    EXPECT_EQ(*counter, i);
  }
  std::lock_guard<std::mutex> lock(decode_sei->mutex);
  // Frame 1 carried the sync SEI and frame 2 the text one; only the second may arrive here.
  ASSERT_EQ(decode_sei->received.size(), 1u);
  EXPECT_EQ(decode_sei->received[0][0], 0x4E);  // from the NAL header, no start code
  EXPECT_EQ(decode_sei->received_ssrcs, std::vector<uint32_t>{77});
  decoder->releaseDecoder();
}

// H.265 is made and listed wherever the codec library has it, whatever the system version says.
TEST_F(MCloudRTCVideoCodecH265Test, FactoriesMakeH265CodecsWhereTheCodecLibraryHasThem) {
  MCloudRTCDefaultVideoEncoderFactory encoders;
  MCloudRTCDefaultVideoDecoderFactory decoders;
  auto delegate = std::make_shared<TestSeiDelegate>();
  encoders.setDelegate(delegate);
  decoders.setDelegate(delegate);
  MCloudRTCVideoEncoderH264::setSystemVersion("10.3");
  // The cast gives null for a missing codec as well as for one of another class, so the ASSERT
  // below catches both.
  auto encoder = std::dynamic_pointer_cast<MCloudRTCVideoEncoderH265>(encoders.createEncoder({"H265", {}}));
  auto decoder = std::dynamic_pointer_cast<MCloudRTCVideoDecoderH265>(decoders.createDecoder({"H265", {}}));
  ASSERT_TRUE(encoder && decoder);
  EXPECT_EQ(encoder->delegate(), delegate);
  EXPECT_EQ(decoder->delegate(), delegate);
  EXPECT_EQ(encoders.supportedCodecs().back().name, "H265");
  MCloudRTCVideoEncoderSettings settings;
  settings.width = 320;
  settings.height = 180;
  settings.startBitrate = 300;
  settings.maxFramerate = 15;
  EXPECT_EQ(encoder->startEncodeWithSettings(settings, 1), 0);
}

}  // namespace
