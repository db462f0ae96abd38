/*
 * Takes synthetic camera pictures through the H.263 encoder and checks the result from three
 * sides. Encode supplies the pictures and the frame rate the encoder settled on. Two tests write
 * them to a temporary file and compare key frames, types and sizes with what ffprobe reports, so
 * that tool must be installed. The last test feeds the pictures to the decoder and matches input
 * to output by time stamp and by the counter in the image.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH263.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH263.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h263.h"
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h263.h"
#include "tests/integration/engine/video_codec/h264_test_support.h"

namespace {

using mrtc_test::EncodedSink;
using mrtc_test::MakeFrame;
using mrtc_test::RunCommand;

// The cast also checks that the factory picks the H.263 class for this name. If it does not, the
// result is empty and *frame_rate is left untouched, which is why callers start it at 0.
std::vector<MCloudRTCEncodedImage> Encode(int count, uint32_t max_framerate, uint32_t* frame_rate) {
  MCloudRTCDefaultVideoEncoderFactory factory;
  auto encoder = std::dynamic_pointer_cast<MCloudRTCVideoEncoderH263>(factory.createEncoder({"H263", {}}));
  EXPECT_TRUE(encoder);
  if (!encoder) return {};
  EncodedSink sink;
  encoder->setCallback(sink.Callback());
  MCloudRTCVideoEncoderSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.startBitrate = 1500;
  settings.maxFramerate = max_framerate;
  EXPECT_EQ(encoder->startEncodeWithSettings(settings, 1), 0);
  *frame_rate = encoder->encoderFrameRate();
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  for (int i = 0; i < count; ++i) EXPECT_EQ(encoder->encode(MakeFrame(camera->NextFrame(), i), nullptr, {}), 0);
  // Waits for all the output before the encoder is released, so that pictures still in progress
  // are not lost.
  EXPECT_TRUE(sink.WaitFor(count));
  encoder->releaseEncoder();
  return sink.frames;
}

// The callback holds a pointer to this object, so the sink has to outlive the decoder's use of it.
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
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    // Satisfied by n frames or more, so a test that wants an exact number must check the size as
    // well.
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return frames.size() >= n; });
  }
};

TEST(MCloudRTCVideoCodecH263Test, EncoderCapsAt25FpsAndPutsKeyFramesEveryTenByDefault) {
  uint32_t rate = 0;
  Encode(1, 15, &rate);
  EXPECT_EQ(rate, 15u);
  // 21 pictures reach the third key frame: with one every ten, they fall on pictures 0, 10 and 20.
  auto frames = Encode(21, 30, &rate);
  EXPECT_EQ(rate, 25u);
  ASSERT_EQ(frames.size(), 21u);
  char name[] = "/tmp/mrtc_h263_XXXXXX";
  // mkstemp creates the file and writes its real name over the X's, so name must be a writable
  // array. The descriptor is closed at once because the stream below opens the file by name.
  close(mkstemp(name));
  {
    // The stream is closed at the end of this scope, which flushes the data before ffprobe reads
    // the file.
    std::ofstream out(name, std::ios::binary);
    for (const auto& f : frames) out.write(reinterpret_cast<const char*>(f.buffer->data()), f.buffer->size());
  }
  const std::string probe = RunCommand(std::string("ffprobe -v error -f h263 -show_entries "
                                                   "stream=codec_name,width,height:frame=key_frame -of csv=p=0 ") +
                                       name);
  unlink(name);
  EXPECT_NE(probe.find("h263,640,360"), std::string::npos) << probe;
  std::istringstream lines(probe);
  std::string line, keys;
  while (std::getline(lines, line)) {
    // The output mixes one line for the stream, "h263,640,360", with one line per frame that holds
    // just its key flag. Only the flags are kept, so 21 pictures become a string of 21 digits.
    if (line == "0" || line == "1") keys += line;
  }
  EXPECT_EQ(keys, "100000000010000000001") << probe;
  for (size_t i = 0; i < frames.size(); ++i) {
    // The frame type the encoder reports must agree with the flags ffprobe found in the bytes.
    EXPECT_EQ(frames[i].frameType == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey, i % 10 == 0) << i;
  }
}

// Our encoder writes PLUSPTYPE headers (custom 640 x 360 format): what the receiver reads from
// each picture's first packet is what ffprobe reads from the stream.
TEST(MCloudRTCVideoCodecH263Test, FrameTypesAndSizesOfOurPicturesReadAsFfmpegReadsThem) {
  uint32_t rate = 0;
  auto frames = Encode(21, 25, &rate);
  ASSERT_EQ(frames.size(), 21u);
  char name[] = "/tmp/mrtc_h263_XXXXXX";
  close(mkstemp(name));
  std::string ours;
  {
    std::ofstream out(name, std::ios::binary);
    webrtc::VideoRtpDepacketizerH263 depacketizer;
    for (const auto& f : frames) {
      out.write(reinterpret_cast<const char*>(f.buffer->data()), f.buffer->size());
      webrtc::RtpPacketizer::PayloadSizeLimits limits;
      limits.max_payload_len = 1200;
      webrtc::RtpPacketizerH263 packetizer(*f.buffer, limits);
      webrtc::RtpPayloadBuffer first;
      ASSERT_TRUE(packetizer.NextPacket(&first));
      auto parsed = depacketizer.Parse(first.payload());
      ASSERT_TRUE(parsed);
      const auto& header = parsed->video_header;
      // Built in the form that the ffprobe lines are brought into below, such as "640x360 I", so
      // the two texts can be compared whole.
      ours += std::to_string(header.width) + "x" + std::to_string(header.height) +
              (header.frame_type == webrtc::VideoFrameType::kVideoFrameKey ? " I\n" : " P\n");
      EXPECT_EQ(header.frame_type == webrtc::VideoFrameType::kVideoFrameKey,
                f.frameType == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey);
    }
  }
  const std::string probe = RunCommand(std::string("ffprobe -v error -f h263 -show_entries "
                                                   "frame=width,height,pict_type -of csv=p=0:s=x ") +
                                       name);
  unlink(name);
  std::istringstream lines(probe);
  std::string line, theirs;
  while (std::getline(lines, line)) {
    // With x as separator a line reads "640x360xI". Splitting at the last x gives "640x360 I"; a
    // line without an x is skipped.
    const size_t last = line.rfind('x');
    if (last != std::string::npos) theirs += line.substr(0, last) + " " + line.substr(last + 1) + "\n";
  }
  EXPECT_EQ(ours, theirs);
  // Equal texts alone would not show that both picture types occurred, so each is looked for.
  EXPECT_NE(ours.find("640x360 I"), std::string::npos) << ours;
  EXPECT_NE(ours.find("640x360 P"), std::string::npos) << ours;
}

// Six pictures go in and four come out, numbers 2 to 5. Picture 2 is not a key frame, so the two
// that are held back still have to be decoded for it to come out right.
TEST(MCloudRTCVideoCodecH263Test, DecoderDropsTheFirstTwoPicturesThenShowsOurs) {
  uint32_t rate = 0;
  auto frames = Encode(6, 25, &rate);
  ASSERT_EQ(frames.size(), 6u);
  MCloudRTCDefaultVideoDecoderFactory factory;
  auto decoder = factory.createDecoder({"H263", {}});
  ASSERT_TRUE(decoder);
  DecodedSink sink;
  decoder->setCallback(sink.Callback());
  // The decoder has to return 0 for the first two pictures as well, although they are never shown.
  for (const auto& f : frames) ASSERT_EQ(decoder->decode(f, false, nullptr, 0), 0);
  ASSERT_TRUE(sink.WaitFor(4));
  decoder->releaseDecoder();
  // Checked after the decoder is released, since the wait above would also accept more than four
  // frames.
  ASSERT_EQ(sink.frames.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sink.frames[i].width(), 640);
    // Output i belongs to input i + 2: the first frame shown carries the time stamp of frames[2]
    // and counter 2, the last those of frames[5] and counter 5.
    EXPECT_EQ(sink.frames[i].timeStamp, frames[i + 2].timeStamp);
    auto counter = platform::media::SyntheticCamera::ReadCounter(*sink.frames[i].buffer->pixelBuffer());
    ASSERT_TRUE(counter) << i;
    EXPECT_EQ(*counter, i + 2);
  }
}

}  // namespace
