/*
 * Runs camera pictures through the H.264 encoder and checks the result from three sides: the
 * images handed to the callback, the raw stream as ffprobe and ffmpeg read it, and the properties
 * set on the compression session. EncodeStream does the encoding and leaves the stream in a
 * temporary file, which the calling test inspects and then deletes. Field trials and the system
 * version steer the encoder, so they are set before it is created and put back afterwards.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "engine/rtc_base/field_trial.h"
#include "tests/integration/engine/video_codec/h264_test_support.h"

namespace {

using mrtc_test::EncodedSink;
using mrtc_test::MakeFrame;
using mrtc_test::RunCommand;
using mrtc_test::TestSeiDelegate;

// The file at `path` is not removed with the struct; whoever asked for the run unlinks it.
struct EncodeRun {
  std::vector<MCloudRTCEncodedImage> frames;
  std::string path;  // the Annex B stream
};

// The first two digits of profile_level_id choose the profile: 42 is hexadecimal for 66, Baseline,
// and 64 for 100, High.
EncodeRun EncodeStream(const std::string& profile_level_id, int count,
                       std::shared_ptr<TestSeiDelegate> delegate, int width = 640,
                       int height = 360) {
  MCloudRTCVideoCodecInfo info{"H264", {{"profile-level-id", profile_level_id},
                                        {"packetization-mode", "1"}}};
  auto encoder = MCloudRTCVideoEncoderH264::initWithCodecInfo(info);
  EncodedSink sink;
  encoder->setCallback(sink.Callback());
  if (delegate) encoder->setDelegate(delegate);
  MCloudRTCVideoEncoderSettings settings;
  settings.name = "H264";
  settings.width = static_cast<unsigned short>(width);
  settings.height = static_cast<unsigned short>(height);
  settings.startBitrate = 800;
  settings.maxFramerate = 30;
  EXPECT_EQ(encoder->startEncodeWithSettings(settings, 1), 0);
  auto camera = platform::media::SyntheticCamera::Create(width, height);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(encoder->encode(MakeFrame(camera->NextFrame(), i), nullptr, {}), 0);
  }
  EXPECT_TRUE(sink.WaitFor(count));
  encoder->releaseEncoder();
  EncodeRun run;
  run.frames = sink.frames;
  char name[] = "/tmp/mrtc_h264_XXXXXX";
  // mkstemp replaces the X's and creates the file. Only the name is needed from here on, so the
  // descriptor is closed at once.
  int fd = mkstemp(name);
  close(fd);
  run.path = name;
  // The stream is closed when the function returns, so the file is complete before a caller starts
  // a tool on it.
  std::ofstream out(run.path, std::ios::binary);
  for (const auto& f : run.frames) {
    out.write(reinterpret_cast<const char*>(f.buffer->data()), f.buffer->size());
  }
  return run;
}

class MCloudRTCVideoEncoderH264Test : public ::testing::Test {
 protected:
  void TearDown() override { webrtc::field_trial::InitFieldTrialsFromString(""); }
};

TEST_F(MCloudRTCVideoEncoderH264Test, BaselineStreamPassesFfprobeWithoutCabacAndWithSeiOnRequestedFrames) {
  webrtc::field_trial::InitFieldTrialsFromString(
      "MRTC.Video.Codec.GopSize/10/MRTC.Video.Codec.IntervalDuration/2/");
  auto delegate = std::make_shared<TestSeiDelegate>();
  delegate->frames = {0, 3, 17};
  auto run = EncodeStream("42e01f", 30, delegate);
  ASSERT_EQ(run.frames.size(), 30u);
  // The delegate is asked once per frame, including the 27 for which it adds nothing.
  EXPECT_EQ(delegate->calls, 30);
  EXPECT_EQ(delegate->buffer_size, 1400u);
  EXPECT_EQ(delegate->codec, "H264");

  // Key frames every 10 frames, as the GOP trial says, and nowhere else.
  const std::string probe = RunCommand(
      "ffprobe -v error -select_streams v -show_entries frame=key_frame,pict_type,width,height "
      "-of csv=p=0 " + run.path);
  std::vector<std::string> lines;
  std::istringstream in(probe);
  for (std::string l; std::getline(in, l);) if (!l.empty()) lines.push_back(l);
  ASSERT_EQ(lines.size(), 30u) << probe;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool key = lines[i].rfind("640,360,I", 0) == 0 || lines[i].rfind("1,", 0) == 0;
    EXPECT_EQ(lines[i].find(",I") != std::string::npos, i % 10 == 0) << i << ": " << lines[i];
    (void)key;
    EXPECT_EQ(run.frames[i].frameType == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey,
              i % 10 == 0);
  }

  // The trace_headers filter prints each header field to the log, which ffmpeg writes to stderr,
  // hence the redirect into the pipe that RunCommand reads.
  const std::string trace = RunCommand("ffmpeg -v trace -hide_banner -i " + run.path +
                                       " -c copy -bsf:v trace_headers -f null - 2>&1");
  EXPECT_NE(trace.find("profile_idc"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(trace, m, std::regex(R"(profile_idc\s+\S+\s+= (\d+))")));
  EXPECT_EQ(m[1], "66");
  EXPECT_EQ(trace.find("entropy_coding_mode_flag                                        1"),
            std::string::npos);
  // A 0 in this flag means CAVLC, which is all that Baseline allows.
  std::regex cabac(R"(entropy_coding_mode_flag\s+\S+\s+= (\d))");
  int pps = 0;
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), cabac);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1], "0");
    ++pps;
  }
  // Three key frames are expected to bring a PPS each. It is a lower bound because the same PPS
  // may be printed more than once.
  EXPECT_GE(pps, 3);
  // The SEI messages carry our kind tag; one per requested frame.
  const std::string uuid_first_byte = "uuid_iso_iec_11578[0]";
  size_t seis = 0;
  // The field name includes its index, so it turns up once per SEI message; the value, 157, is the
  // first byte of kSeiUuid and stands on the same line.
  for (size_t pos = trace.find(uuid_first_byte); pos != std::string::npos;
       pos = trace.find(uuid_first_byte, pos + 1)) {
    ++seis;
    EXPECT_NE(trace.substr(pos, 120).find("= 157"), std::string::npos);  // 0x9d
  }
  EXPECT_EQ(seis, 3u);
  unlink(run.path.c_str());
}

TEST_F(MCloudRTCVideoEncoderH264Test, HighProfileUsesCabacAndDefaultCadenceOfTwentyFrames) {
  auto run = EncodeStream("640c1f", 45, nullptr);
  const std::string trace = RunCommand("ffmpeg -v trace -hide_banner -i " + run.path +
                                       " -c copy -bsf:v trace_headers -f null - 2>&1");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(trace, m, std::regex(R"(entropy_coding_mode_flag\s+\S+\s+= (\d))")));
  EXPECT_EQ(m[1], "1");
  // No trial is set, so the built-in cadence applies: of the 45 frames, 0, 20 and 40 are key
  // frames.
  for (size_t i = 0; i < run.frames.size(); ++i) {
    EXPECT_EQ(run.frames[i].frameType == MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey,
              i % 20 == 0) << i;
  }
  unlink(run.path.c_str());
}

// The delegate returns how many bytes of the buffer it filled, and the encoder has to cope with
// any number. No frame is listed in the delegate, so it writes nothing and just returns the count:
// 30 adds 30 bytes, 5000 is cut to the 1400 the buffer holds, and -1 and 0 add none.
TEST_F(MCloudRTCVideoEncoderH264Test, SeiCountsBeyondTheBufferAreClampedAndNonPositiveAddNothing) {
  struct Case {
    int32_t count;
    size_t added;
  } cases[] = {{-1, 0}, {0, 0}, {30, 30}, {5000, 1400}};
  for (const auto& c : cases) {
    auto delegate = std::make_shared<TestSeiDelegate>();
    delegate->override_count = c.count;
    // A run without a delegate gives the size to compare with; frame 1 is used, a delta frame.
    auto plain = EncodeStream("42e01f", 2, nullptr, 512, 64);
    auto with = EncodeStream("42e01f", 2, delegate, 512, 64);
    ASSERT_EQ(with.frames.size(), 2u);
    // The same input encodes to the same bytes; the difference is the inserted SEI bytes.
    EXPECT_EQ(with.frames[1].buffer->size(), plain.frames[1].buffer->size() + c.added) << c.count;
    unlink(plain.path.c_str());
    unlink(with.path.c_str());
  }
}

TEST_F(MCloudRTCVideoEncoderH264Test, SessionGetsTrialCadenceBitrateModeAndDataRateLimit) {
  struct Case {
    const char* trials;
    const char* version;
    int64_t gop;
    int64_t interval;
    // 800 kbps is 100000 bytes per second. Version 14.0 allows one and a half times that, 150000,
    // and 15.4 exactly that. Bitrate mode 1 sets no limit at all, and a GOP value that is no
    // number ends up as 0.
    std::optional<double> limit;  // bytes per second at 800 kbps
  } cases[] = {
      {"", "14.0", 20, 4, 150000},
      {"", "15.4", 20, 4, 100000},
      {"MRTC.Video.Codec.GopSize/abc/", "15.4", 0, 4, 100000},
      {"MRTC.Video.Codec.BtirateMode/1/MRTC.Video.Codec.GopSize/48/", "14.0", 48, 4, std::nullopt},
  };
  for (const auto& c : cases) {
    webrtc::field_trial::InitFieldTrialsFromString(c.trials);
    MCloudRTCVideoEncoderH264::setSystemVersion(c.version);
    auto encoder = MCloudRTCVideoEncoderH264::initWithCodecInfo({"H264", {}});
    MCloudRTCVideoEncoderSettings settings;
    settings.width = 640;
    settings.height = 360;
    settings.startBitrate = 800;
    settings.maxFramerate = 30;
    ASSERT_EQ(encoder->startEncodeWithSettings(settings, 1), 0);
    auto session = encoder->compressionSession();
    using platform::media::VTPropertyValue;
    EXPECT_EQ(session->CopyProperty("MaxKeyFrameInterval"), VTPropertyValue(c.gop)) << c.trials;
    EXPECT_EQ(session->CopyProperty("MaxKeyFrameIntervalDuration"), VTPropertyValue(c.interval));
    EXPECT_EQ(session->CopyProperty("H264EntropyMode"), VTPropertyValue(std::string("CAVLC")));
    auto limit = session->CopyProperty("DataRateLimits");
    if (c.limit) {
      ASSERT_TRUE(limit.has_value()) << c.trials;
      // The property is a pair of bytes and seconds, so the limit holds over one second.
      EXPECT_EQ(std::get<std::vector<double>>(*limit), (std::vector<double>{*c.limit, 1.0}));
    } else {
      EXPECT_FALSE(limit.has_value());
    }
    encoder->releaseEncoder();
  }
  // TearDown clears just the trials, so the version is set back here for the tests that follow.
  MCloudRTCVideoEncoderH264::setSystemVersion("15.4");
}

TEST_F(MCloudRTCVideoEncoderH264Test, EncodeBeforeStartIsUninitialised) {
  auto encoder = MCloudRTCVideoEncoderH264::initWithCodecInfo({"H264", {}});
  ASSERT_TRUE(encoder);
  // The encoder takes its own codec only; another name gives a null pointer.
  EXPECT_FALSE(MCloudRTCVideoEncoderH264::initWithCodecInfo({"VP8", {}}));
  auto camera = platform::media::SyntheticCamera::Create(512, 64);
  // Making the encoder does not open a session; until startEncodeWithSettings has run, encode
  // returns -7, WebRTC's code for an uninitialised codec.
  EXPECT_EQ(encoder->encode(MakeFrame(camera->NextFrame(), 0), nullptr, {}), -7);
}

}  // namespace
