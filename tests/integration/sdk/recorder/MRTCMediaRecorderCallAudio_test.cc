// The call's audio into a recording: the audio device captures the virtual device's tone and
// plays the room's audio (mono, or stereo when the stereo playout trial is on), the shared session
// mixes the two (frame type 1003) and delivers the mixed frames on the main queue, where they are
// exported as PCM (a WAV file here) and the recorder writes them as AAC.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_session.h"
#include "engine/rtc_base/field_trial.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/media/wav_file.h"
#include "sdk/recorder/MRTCMediaRecorder.h"
#include "tests/unit/sdk/recorder/RecorderTestSupport.h"

namespace {

using namespace std::chrono_literals;

// The room's audio: a 1 kHz tone.
class ToneTransport : public webrtc::AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t, uint32_t, bool,
                                  uint32_t&) override {
    return 0;
  }
  int32_t NeedMorePlayData(size_t frames, size_t, size_t channels, uint32_t rate, void* audio, size_t& out, int64_t*,
                           int64_t*) override {
    auto* d = static_cast<int16_t*>(audio);
    for (size_t f = 0; f < frames; ++f, ++n_) {
      auto s = int16_t(6000 * std::sin(2 * M_PI * 1000 * double(n_) / rate));
      for (size_t c = 0; c < channels; ++c) d[f * channels + c] = s;
    }
    out = frames;
    return 0;
  }

 private:
  int64_t n_ = 0;
};

// What the media device does for the recorder: passes the session's frames on.
// and exports them.
class FrameRoute : public MCloudRTCAudioSessionDelegate {
 public:
  FrameRoute(std::shared_ptr<MRTCMediaRecorder> recorder, const std::string& pcmPath)
      : recorder_(std::move(recorder)), pcm_(pcmPath, 48000, 1) {}
  void audioSessionGetAudioData(MCloudRTCAudioSession&, const std::vector<uint8_t>& data, int rate, int channels,
                                int bitDepth, uint64_t ts, int type) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (rate == 48000 && channels == 1) {
        pcm_.Write(reinterpret_cast<const int16_t*>(data.data()), data.size() / 2);
      }
      sizes.push_back(data.size());
      rates.push_back(rate);
      types.push_back(type);
      on_main.push_back(platform::dispatch::RunLoop::isMainThread());
    }
    recorder_->onAudioFrame(data, rate, channels, bitDepth, ts, uint32_t(type));
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return sizes.size();
  }
  void closeExport() {
    std::lock_guard<std::mutex> lock(mutex);
    pcm_.Close();
  }
  std::mutex mutex;
  std::vector<size_t> sizes;
  std::vector<int> rates, types;
  std::vector<bool> on_main;

 private:
  std::shared_ptr<MRTCMediaRecorder> recorder_;
  platform::media::WavWriter pcm_;
};

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// Amplitude of a tone in the middle half of mono 48 kHz samples.
double ToneLevel(const std::string& pcm, double hz) {
  const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
  size_t n = pcm.size() / 2, from = n / 4, len = n / 2;
  double re = 0, im = 0;
  for (size_t i = 0; i < len; ++i) {
    re += s[from + i] * std::cos(2 * M_PI * hz * double(i) / 48000);
    im += s[from + i] * std::sin(2 * M_PI * hz * double(i) / 48000);
  }
  return 2 * std::hypot(re, im) / double(len);
}

// What ffprobe says of a file's first audio stream: "codec rate channels".
std::string Probe(const std::string& path) {
  std::string out = RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                        "-of csv=p=0 '" + path + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class MRTCMediaRecorderCallAudioTest : public testing::TestWithParam<int> {};

TEST_P(MRTCMediaRecorderCallAudioTest, MixedCallAudioIsExportedAndRecordedWithBothTones) {
  const int playoutChannels = GetParam();
  webrtc::field_trial::InitFieldTrialsFromString(playoutChannels == 2 ? "MRTC.AudioDevice.PlayStereo/Enabled/" : "");
  platform::media::AudioSession::sharedInstance().resetForTesting();
  auto& session = MCloudRTCAudioSession::sharedInstance();
  session.resetForTesting();
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 440, 0.3, "", 48000, playoutChannels});
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));
  // What the media device sets up for stereo playout.
  const auto saved = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
  auto configuration = saved;
  configuration.outputNumberOfChannels = playoutChannels;
  MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(configuration);
  session.lockForConfiguration();
  ASSERT_TRUE(session.setConfiguration(configuration, true, nullptr));
  session.unlockForConfiguration();

  std::string dir = testing::TempDir() + "recorder_call_audio_" + std::to_string(playoutChannels);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto recorder = std::make_shared<MRTCMediaRecorder>();
  auto states = std::make_shared<recorder_test::RecordingDelegate>();
  recorder->setMediaRecorderDelegate(states);
  auto route = std::make_shared<FrameRoute>(recorder, dir + "/export.wav");
  session.addDelegate(route);
  session.setAudioFrameType(1003);
  auto param = recorder_test::MakeParam(0, dir + "/call.mp4");
  ASSERT_EQ(recorder->startRecordWithParam(param), 0);

  ToneTransport transport;
  auto adm = std::make_unique<webrtc::AudioDeviceModuleIOS>();
  adm->RegisterAudioCallback(&transport);
  ASSERT_EQ(adm->Init(), 0);
  if (playoutChannels == 2) {
    ASSERT_EQ(adm->SetStereoPlayout(true), 0);
  }
  ASSERT_EQ(adm->InitRecording(), 0);
  ASSERT_EQ(adm->InitPlayout(), 0);
  // Recording first and last: while the device plays without recording, the mixed type hands
  // out the played blocks alone (type 1001).
  ASSERT_EQ(adm->StartRecording(), 0);
  ASSERT_EQ(adm->StartPlayout(), 0);
  // Mixed frames come on the main queue: pump it until about a second has been recorded.
  ASSERT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return route->count() >= 50; }, 10s));
  adm->StopPlayout();
  adm->StopRecording();
  adm.reset();
  platform::dispatch::RunLoop::runPending();
  ASSERT_EQ(recorder->stopRecord(), 0);
  ASSERT_TRUE(states->waitForState(0));
  session.removeDelegate(route);
  route->closeExport();
  session.resetForTesting();
  platform::media::SetAudioHardwareFactory(nullptr);
  MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(saved);
  webrtc::field_trial::InitFieldTrialsFromString("");

  size_t frames;
  {
    std::lock_guard<std::mutex> lock(route->mutex);
    frames = route->sizes.size();
    for (size_t i = 0; i < frames; ++i) {
      EXPECT_EQ(route->sizes[i], 2048u);
      EXPECT_EQ(route->rates[i], 48000);
      EXPECT_EQ(route->types[i], 1000);
      EXPECT_TRUE(route->on_main[i]);
    }
  }
  // The export and the recording hold the mix: both tones, nothing garbled in between.
  EXPECT_EQ(Probe(dir + "/export.wav"), "pcm_s16le,48000,1");
  EXPECT_EQ(Probe(dir + "/call.mp4").rfind("aac,", 0), 0u) << Probe(dir + "/call.mp4");
  for (const std::string file : {"/export.wav", "/call.mp4"}) {
    SCOPED_TRACE(file);
    std::string pcm = RunCommand("ffmpeg -v error -nostdin -i '" + dir + file + "' -f s16le -ac 1 -ar 48000 - 2>/dev/null");
    ASSERT_GT(pcm.size(), 48000u);  // more than half a second
    EXPECT_GT(ToneLevel(pcm, 440), 1500);
    EXPECT_GT(ToneLevel(pcm, 1000), 1500);
    EXPECT_LT(ToneLevel(pcm, 3000), 300);
    EXPECT_LT(ToneLevel(pcm, 500), 300);  // a stereo block read as mono plays at half speed
  }
}

INSTANTIATE_TEST_SUITE_P(PlayoutChannels, MRTCMediaRecorderCallAudioTest, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 2 ? std::string("StereoPlayout") : std::string("MonoPlayout");
                         });

}  // namespace
