#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "sdk/recorder/MRTCMediaRecorder.h"
#include "tests/unit/sdk/recorder/RecorderTestSupport.h"

namespace {

using namespace recorder_test;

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
  std::string text = RunCommand("ffprobe -v error -count_frames -show_streams -show_format -of json '" + path + "'");
  Json::Value root;
  std::istringstream in(text);
  Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr);
  return root;
}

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
    int type;
    int width, height;  // the camera gives 640x360: the second size is scaled to fill
  } cases[] = {{2, 640, 360}, {2, 360, 640}, {0, 0, 0}, {1, 320, 240}};
  for (const auto& c : cases) {
    std::string path = dir_ + "/rec_" + std::to_string(c.type) + "_" + std::to_string(c.width) + ".mp4";
    delegate_ = std::make_shared<RecordingDelegate>();
    recorder_->setMediaRecorderDelegate(delegate_);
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
      std::string stats = RunCommand("ffmpeg -nostdin -i '" + path + "' -af astats=measure_overall=RMS_level -f null - 2>&1");
      auto pos = stats.find("RMS level dB:");
      ASSERT_NE(pos, std::string::npos);
      EXPECT_GT(std::stod(stats.substr(pos + 13)), -25.0);
    }
  }
}

}  // namespace
