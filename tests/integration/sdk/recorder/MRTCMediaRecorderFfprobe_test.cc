/*
 * Records synthetic camera frames and tones to MP4 files, then has the ffprobe and ffmpeg
 * command-line tools judge the result from outside the recorder. Each test starts a recording,
 * feeds it, stops it and waits for state 0 before it opens the file. Probe turns ffprobe's report
 * into JSON and Stream picks a track from it, while RunCommand also fetches ffmpeg's messages or
 * raw decoded pixels. Both tools must be on the path.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "sdk/recorder/MRTCMediaRecorder.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"
#include "sdk/pipeline/RTCPluginProtocols.h"
#include "tests/unit/sdk/recorder/FakeStreamMixer.h"
#include "tests/unit/sdk/recorder/RecorderTestSupport.h"

namespace {

using namespace recorder_test;
using recorder_test::FakeStreamMixer;

// Only standard output is captured, so a caller that wants a tool's messages adds 2>&1 to the
// command. The exit status is dropped, and a pipe that can't be opened looks like a command that
// printed nothing.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

Json::Value Probe(const std::string& path) {
  // With -count_frames ffprobe decodes the streams and fills in nb_read_frames, which the frame
  // count checks rely on.
  std::string text = RunCommand("ffprobe -v error -count_frames -show_streams -show_format -of json '" + path + "'");
  Json::Value root;
  std::istringstream in(text);
  Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr);
  return root;
}

// The pointer refers into the probe passed in, so that value must outlive it. The first stream of
// the type wins, and null means there is none.
const Json::Value* Stream(const Json::Value& probe, const std::string& type) {
  for (const auto& s : probe["streams"]) {
    if (s["codec_type"].asString() == type) return &s;
  }
  return nullptr;
}

class MRTCMediaRecorderFfprobeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "recorder_ffprobe_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files from an earlier run are removed first, so a recording that wrote nothing can't pass on
    // an old file.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    recorder_ = std::make_shared<MRTCMediaRecorder>();
    delegate_ = std::make_shared<RecordingDelegate>();
    recorder_->setMediaRecorderDelegate(delegate_);
  }

  std::string dir_;
  std::shared_ptr<MRTCMediaRecorder> recorder_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(MRTCMediaRecorderFfprobeTest, VideoAndToneMakeAnMpeg4ThatFfprobeAndFfmpegAccept) {
  struct Case {
    // Decides which tracks the parameters report, and the expectations follow those tracks.
    int type;
    int width, height;  // the camera gives 640x360: the second size is scaled to fill
  } cases[] = {{2, 640, 360}, {2, 360, 640}, {0, 0, 0}, {1, 320, 240}};
  for (const auto& c : cases) {
    std::string path = dir_ + "/rec_" + std::to_string(c.type) + "_" + std::to_string(c.width) + ".mp4";
    // A new delegate for each case, so the exact list of states below holds this recording's start
    // and stop alone.
    delegate_ = std::make_shared<RecordingDelegate>();
    recorder_->setMediaRecorderDelegate(delegate_);
    // The 0x0 case passes 320x240 instead; its size is compared only if there is a video track.
    auto p = MakeParam(c.type, path, c.width ? c.width : 320, c.height ? c.height : 240, 25);
    ASSERT_EQ(recorder_->startRecordWithParam(p), 0);
    FeedMedia(*recorder_, 2.0, p.hasVideoTrack(), p.hasAudioTrack());
    ASSERT_EQ(recorder_->stopRecord(), 0);
    ASSERT_TRUE(delegate_->waitForState(0));
    EXPECT_EQ(delegate_->statesCopy(), (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}}));

    Json::Value probe = Probe(path);
    SCOPED_TRACE(probe.toStyledString());
    EXPECT_EQ(probe["streams"].size(), (p.hasAudioTrack() ? 1u : 0u) + (p.hasVideoTrack() ? 1u : 0u));
    EXPECT_NE(probe["format"]["format_name"].asString().find("mp4"), std::string::npos);
    EXPECT_NEAR(std::stod(probe["format"]["duration"].asString()), 2.0, 0.1);
    if (p.hasVideoTrack()) {
      const Json::Value* v = Stream(probe, "video");
      ASSERT_TRUE(v);
      EXPECT_EQ((*v)["codec_name"].asString(), "h264");
      EXPECT_EQ((*v)["profile"].asString().find("Baseline") != std::string::npos, true);
      EXPECT_EQ((*v)["width"].asInt(), c.width);
      EXPECT_EQ((*v)["height"].asInt(), c.height);
      // 2.0 seconds at 25 frames a second make 50 frames, so one dropped or repeated frame fails
      // here. ffprobe gives this count as a string.
      EXPECT_EQ((*v)["nb_read_frames"].asString(), "50");
      EXPECT_EQ((*v)["r_frame_rate"].asString(), "25/1");
      EXPECT_EQ((*v)["avg_frame_rate"].asString(), "25/1");
      EXPECT_NEAR(std::stod((*v)["duration"].asString()), 2.0, 0.05);
    }
    if (p.hasAudioTrack()) {
      const Json::Value* a = Stream(probe, "audio");
      ASSERT_TRUE(a);
      EXPECT_EQ((*a)["codec_name"].asString(), "aac");
      EXPECT_EQ((*a)["sample_rate"].asString(), "48000");
      EXPECT_EQ((*a)["channels"].asInt(), 1);
      EXPECT_NEAR(std::stod((*a)["duration"].asString()), 2.0, 0.05);
    }
    // A clean decode: ffmpeg prints nothing at the error level.
    EXPECT_EQ(RunCommand("ffmpeg -v error -nostdin -i '" + path + "' -f null - 2>&1"), "");
    // The tone survived: its level in the decoded audio is well above silence.
    if (p.hasAudioTrack()) {
      // astats reports through ffmpeg's log, so this command keeps the normal log level and
      // redirects standard error, unlike the decode above.
      std::string stats = RunCommand("ffmpeg -nostdin -i '" + path + "' -af astats=measure_overall=RMS_level -f null - 2>&1");
      auto pos = stats.find("RMS level dB:");
      ASSERT_NE(pos, std::string::npos);
      // The label "RMS level dB:" is 13 characters long, so the number starts right after it; stod
      // skips the blanks.
      EXPECT_GT(std::stod(stats.substr(pos + 13)), -25.0);
    }
  }
}

// A recording of the local camera mixed with a remote user (tile layout): the decoded picture
// shows the local user on the left and the remote one on the right, with the tone beside it.
TEST_F(MRTCMediaRecorderFfprobeTest, MixedRecordingShowsBothUsersSideBySide) {
  RTCRegisterPluginProtocols();
  // The registry is shared by the process, so the fake mixer is registered before the factory
  // builds its instance and unregistered after the recording.
  RTCExtensionRegistry::shared().registerClass<FakeStreamMixer>(kRtcExtVideoProcessManager);
  auto factory = std::make_shared<RTCExtensionFactory>();
  ASSERT_TRUE(factory->buildInstanceForExtType(kRtcExtVideoProcessManager));
  recorder_->setExtFactory(factory);
  recorder_->setLocalUserId(1001);
  std::string path = dir_ + "/mixed.mp4";
  auto p = MakeParam(5, path, 320, 240, 25);
  p.mixType = 2;
  ASSERT_EQ(recorder_->startRecordWithParam(p), 0);
  auto input = recorder_->videoRecorder();
  auto node = recorder_->videoMixNode();
  ASSERT_TRUE(node);
  // In a mixed recording the recorder's video input is the mix node itself. The local camera and
  // the remote user enter the same object, and the remote frame is told apart by its user id.
  ASSERT_EQ(input, std::static_pointer_cast<RTCVideoBufferInput>(node));
  for (int i = 0; i < 25; ++i) {
    // The remote frame first: the local one then triggers each composed picture.
    node->inputVideoFrame(SolidFrame(50, 3000 + i * 40), int64_t(7));
    input->inputVideoFrame(SolidFrame(210, 3000 + i * 40), nullptr);
    // Each 40 ms video frame is matched by four blocks 10 ms apart, so 25 rounds give 100 blocks,
    // or one second. Audio times start at 9000 and video times at 3000, so the two tracks don't
    // share a starting point.
    for (int b = 0; b < 4; ++b) recorder_->onAudioFrame(ToneBlock(i * 4 + b), 48000, 1, 2, 9000 + (i * 4 + b) * 10, 1000);
  }
  ASSERT_EQ(recorder_->stopRecord(), 0);
  ASSERT_TRUE(delegate_->waitForState(0));
  RTCExtensionRegistry::shared().unregisterClass(kRtcExtVideoProcessManager);

  Json::Value probe = Probe(path);
  SCOPED_TRACE(probe.toStyledString());
  ASSERT_TRUE(Stream(probe, "audio"));
  const Json::Value* v = Stream(probe, "video");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["width"].asInt(), 320);
  // One frame fewer than the 25 fed is accepted.
  EXPECT_GE(std::stoi((*v)["nb_read_frames"].asString()), 24);
  // The last picture's luma plane as decoded (no range conversion).
  std::string gray = RunCommand("ffmpeg -v error -nostdin -sseof -0.2 -i '" + path +
                                "' -frames:v 1 -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
  // A yuv420p picture has a full luma plane and two quarter-size chroma planes: 320 x 240 x 3 / 2
  // = 115200 bytes.
  ASSERT_EQ(gray.size(), 320u * 240u * 3 / 2);
  // Luma comes first, one byte a pixel, so (80, 120) is byte 120 * 320 + 80 = 38480. The uint8_t
  // cast keeps 210 from turning negative where char is signed.
  auto luma = [&](int x, int y) { return int(uint8_t(gray[size_t(y) * 320 + x])); };
  // The points are the centres of the left and right halves, well away from the seam; the margin
  // of 6 allows for lossy coding.
  EXPECT_NEAR(luma(80, 120), 210, 6);
  EXPECT_NEAR(luma(240, 120), 50, 6);
}

}  // namespace
