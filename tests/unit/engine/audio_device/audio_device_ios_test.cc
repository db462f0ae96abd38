/*
 * Exercises the iOS audio device module end to end against a virtual endpoint that captures a 440
 * Hz tone and writes what is played to a WAV file. Samples travel from the endpoint through the
 * module's recording callback into the FIFO of LoopbackTransport, return through the playout
 * callback and end up in the file. Tests steer the module through init, start and stop, poll the
 * transport's counters for progress, then compare the module's flags, the unit states and the
 * shared audio session. Audio sessions, hardware factory, field trials and injected failures are
 * process-wide, so tests reset or restore what they change.
 */
#include "engine/sdk/native/src/audio/audio_device_ios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/foundation/notification_center.h"

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/MCloudRTCAudioDeviceModule.h"
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/media/wav_file.h"

namespace webrtc {
namespace {

using platform::media::VirtualAudioEndpoint;

// Plays back what was recorded, 10 ms at a time.
class LoopbackTransport : public AudioTransport {
 public:
  // Appends the whole interleaved block to the FIFO and keeps the peak of this block alone.
  // Overwriting last_peak_ each time lets a test see a switch from tone to silence as soon as one
  // silent block arrives. The FIFO is capped at 48000 samples by dropping the oldest, so capture
  // without playout can't grow it without bound.
  int32_t RecordedDataIsAvailable(const void* audio, size_t frames, size_t, size_t channels, uint32_t,
                                  uint32_t, int32_t, uint32_t, bool, uint32_t&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto* s = static_cast<const int16_t*>(audio);
    fifo_.insert(fifo_.end(), s, s + frames * channels);
    int peak = 0;
    // The cast to int comes before abs, so -32768 gives 32768, which int16_t could not hold.
    for (size_t i = 0; i < frames * channels; ++i) peak = std::max(peak, std::abs(int(s[i])));
    last_peak_ = peak;
    while (fifo_.size() > 48000) fifo_.pop_front();
    ++recorded_;
    return 0;
  }
  // Reports a full block even when the FIFO is empty; the gap is filled with zeros. The counter
  // goes up on each call, so played() measures callbacks, not audible audio.
  int32_t NeedMorePlayData(size_t frames, size_t, size_t channels, uint32_t, void* audio, size_t& out,
                           int64_t*, int64_t*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* d = static_cast<int16_t*>(audio);
    // One recorded (mono) sample per frame, on every channel.
    for (size_t f = 0; f < frames; ++f) {
      int16_t s = 0;
      if (!fifo_.empty()) {
        s = fifo_.front();
        fifo_.pop_front();
      }
      for (size_t ch = 0; ch < channels; ++ch) d[f * channels + ch] = s;
    }
    play_channels_ = channels;
    out = frames;
    ++played_;
    return 0;
  }
  int recorded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
  }
  int played() {
    std::lock_guard<std::mutex> lock(mutex_);
    return played_;
  }
  int last_peak() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_peak_;
  }
  size_t play_channels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return play_channels_;
  }

 private:
  // Guards the fields below, because the audio callbacks write them while the test thread polls
  // them through the getters.
  std::mutex mutex_;
  std::deque<int16_t> fifo_;
  int recorded_ = 0;
  int played_ = 0;
  int last_peak_ = 0;
  size_t play_channels_ = 0;
};

// Polls every 5 ms and returns true as soon as f() holds. The deadline is looked at only after f()
// has returned false, so f() runs at least once even with a timeout of 0.
template <typename F>
bool WaitFor(F f, int timeout_ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class AudioDeviceIOSTest : public testing::Test {
 protected:
  // The order matters: both session singletons are cleared first, the virtual hardware factory is
  // installed before the module is created, and the callback is registered before Init(), so no
  // step sees leftovers or real hardware.
  void SetUp() override {
    platform::media::AudioSession::sharedInstance().resetForTesting();
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
    // The running test's name is part of the path, so tests of this fixture don't overwrite each
    // other's recording.
    out_ = testing::TempDir() + "audio_device_ios_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    endpoint_ = std::make_shared<VirtualAudioEndpoint>(VirtualAudioEndpoint::Options{"", 440, 0.5, out_, 48000, 1});
    platform::media::SetAudioHardwareFactory(VirtualAudioEndpoint::Factory(endpoint_));
    adm_ = std::make_unique<AudioDeviceModuleIOS>();
    adm_->RegisterAudioCallback(&transport_);
    ASSERT_EQ(adm_->Init(), 0);
  }
  // The module goes first, while its transport and the hardware factory still exist. Then the
  // factory and any injected failures left over are cleared, since both would otherwise carry over
  // into the next test.
  void TearDown() override {
    adm_.reset();
    platform::media::SetAudioHardwareFactory(nullptr);
    platform::media::AudioUnitFailNextInitializations(0, 0);
  }

  std::string out_;
  std::shared_ptr<VirtualAudioEndpoint> endpoint_;
  // adm_ keeps a raw pointer to this transport. Declaring it before adm_ means it is destroyed
  // later, even if TearDown did not run.
  LoopbackTransport transport_;
  std::unique_ptr<AudioDeviceModuleIOS> adm_;
};

// Covers the full loop: both sides start, at least 40 callbacks of 10 ms pass each way, and the
// end of the WAV file is analysed for the tone.
TEST_F(AudioDeviceIOSTest, CapturesTheVirtualToneAndPlaysItOut) {
  ASSERT_EQ(adm_->InitRecording(), 0);
  ASSERT_EQ(adm_->InitPlayout(), 0);
  EXPECT_TRUE(adm_->RecordingIsInitialized());
  ASSERT_EQ(adm_->StartRecording(), 0);
  ASSERT_EQ(adm_->StartPlayout(), 0);
  EXPECT_TRUE(adm_->Recording());
  EXPECT_TRUE(adm_->Playing());
  EXPECT_TRUE(MCloudRTCAudioSession::sharedInstance().isRecording());
  ASSERT_TRUE(WaitFor([&] { return transport_.played() >= 40 && transport_.recorded() >= 40; }));
  EXPECT_EQ(adm_->StopPlayout(), 0);
  EXPECT_EQ(adm_->StopRecording(), 0);
  // A stop takes the unit back to initialized, not further, while the shared session is given up
  // once both sides have stopped.
  EXPECT_EQ(adm_->device()->unit_state(AudioUnitImp::kAudioInput), AudioUnitImp::kInitialized);
  EXPECT_EQ(adm_->device()->unit_state(AudioUnitImp::kAudioOutput), AudioUnitImp::kInitialized);
  EXPECT_FALSE(MCloudRTCAudioSession::sharedInstance().isActive());
  // The endpoint must finish its output before the file is read back.
  endpoint_->Finish();

  auto wav = platform::media::ReadWavFile(out_);
  ASSERT_TRUE(wav);
  // Also keeps the unsigned subtraction for start below from wrapping around.
  ASSERT_GT(wav->samples.size(), 9600u);
  // The last 200 ms of output are the looped tone: energy at 440 Hz. Capture and playout run on
  // clocks of their own, so a loaded machine may leave a short underrun (zeros) in the loop.
  size_t n = 9600, start = wav->samples.size() - n;
  // Correlates the signal with a cosine and a sine at 440 Hz, so the unknown phase of the loop
  // doesn't matter. The 9600 samples hold 440 * 0.2 = 88 whole periods.
  double re = 0, im = 0, energy = 0;
  for (size_t i = 0; i < n; ++i) {
    double s = wav->samples[start + i];
    re += s * std::cos(2 * M_PI * 440 * i / 48000.0);
    im += s * std::sin(2 * M_PI * 440 * i / 48000.0);
    energy += s * s;
  }
  // The energy is the divisor of the next check, so pure silence has to stop the test here.
  ASSERT_GT(energy, 0);
  // The ratio is 1 for a pure tone of amplitude A: re² + im² is (A * n / 2)², energy is A² * n /
  // 2, and the factor 2 / n makes them equal. Zeros in a fifth of the window lower it to 0.8 if
  // the phase stays aligned, so 0.6 leaves room for underruns but rejects noise.
  EXPECT_GT(2 * (re * re + im * im) / n / energy, 0.6);
}

// Capture and playout share one audio session. It has to stay active until the last running side
// stops, so stopping playout alone must neither deactivate it nor disturb the input unit.
TEST_F(AudioDeviceIOSTest, StoppingPlayoutKeepsTheSessionOfRunningCapture) {
  ASSERT_EQ(adm_->InitRecording(), 0);
  ASSERT_EQ(adm_->InitPlayout(), 0);
  ASSERT_EQ(adm_->StartRecording(), 0);
  ASSERT_EQ(adm_->StartPlayout(), 0);
  ASSERT_EQ(adm_->StopPlayout(), 0);
  EXPECT_TRUE(MCloudRTCAudioSession::sharedInstance().isActive());
  // The snapshot is taken after playout stopped, so only callbacks that arrive from then on can
  // satisfy the wait.
  int before = transport_.recorded();
  EXPECT_TRUE(WaitFor([&] { return transport_.recorded() >= before + 10; }));
  EXPECT_EQ(adm_->device()->unit_state(AudioUnitImp::kAudioInput), AudioUnitImp::kStarted);
  ASSERT_EQ(adm_->StopRecording(), 0);
  EXPECT_FALSE(MCloudRTCAudioSession::sharedInstance().isActive());
}

// Pins the retry limit of five attempts from both sides: four failures still lead to a start, five
// do not.
TEST_F(AudioDeviceIOSTest, StartReportsAUnitThatCannotBeInitialised) {
  ASSERT_EQ(adm_->InitPlayout(), 0);
  // Four failures are retried, the fifth attempt succeeds.
  platform::media::AudioUnitFailNextInitializations(4, -1);
  EXPECT_EQ(adm_->StartPlayout(), 0);
  EXPECT_TRUE(adm_->Playing());
  ASSERT_EQ(adm_->StopPlayout(), 0);
  // Five failures use up all the attempts. The start has to return -1 and leave neither the module
  // nor the shared session reporting playout.
  platform::media::AudioUnitFailNextInitializations(5, -1);
  EXPECT_EQ(adm_->StartPlayout(), -1);
  EXPECT_FALSE(adm_->Playing());
  EXPECT_FALSE(MCloudRTCAudioSession::sharedInstance().isPlaying());
}

TEST_F(AudioDeviceIOSTest, InitBeforeModuleInitAndStartWithoutUnitFail) {
  // A module of its own is needed, because the fixture has already called Init() on adm_.
  AudioDeviceModuleIOS fresh;
  EXPECT_EQ(fresh.InitPlayout(), -1);
  EXPECT_EQ(fresh.StartRecording(), -1);
  ASSERT_EQ(fresh.Init(), 0);
  EXPECT_EQ(fresh.StartRecording(), -1);  // no unit: InitRecording never ran
  EXPECT_FALSE(fresh.Recording());
}

// Starts and stops of both sides from two threads: every stop is final, the unit's state always
// matches what the device reports, and nothing races (the suite also runs under TSan).
TEST_F(AudioDeviceIOSTest, StartsAndStopsFromTwoThreadsStayOrdered) {
  ASSERT_EQ(adm_->InitRecording(), 0);
  ASSERT_EQ(adm_->InitPlayout(), 0);
  // Each thread stops the side that the other one starts, so starts and stops of the same unit
  // really collide. Results are ignored here, since the interleaving decides which calls succeed.
  auto churn = [&](int side) {
    for (int i = 0; i < 8; ++i) {
      if (side == 0) {
        adm_->StartRecording();
        adm_->StopPlayout();
      } else {
        adm_->StartPlayout();
        adm_->StopRecording();
        // Sets capture up again after the stop, so the other thread's next StartRecording() finds
        // an initialized side.
        adm_->InitRecording();
      }
    }
  };
  std::thread a(churn, 0), b(churn, 1);
  a.join();
  b.join();
  for (int type : {AudioUnitImp::kAudioInput, AudioUnitImp::kAudioOutput}) {
    // Either outcome is valid after the join, depending on which thread came last. Only agreement
    // between the reported flag and the unit's state is required.
    bool running = type == AudioUnitImp::kAudioInput ? adm_->Recording() : adm_->Playing();
    EXPECT_EQ(adm_->device()->unit_state(type) == AudioUnitImp::kStarted, running) << type;
  }
  adm_->InitPlayout();
  ASSERT_EQ(adm_->StopRecording(), 0);
  ASSERT_EQ(adm_->StopPlayout(), 0);
  // A stopped unit stays stopped: nothing queued restarts it.
  int starts = adm_->device()->force_starts(AudioUnitImp::kAudioOutput);
  // Leaves time for a start that might still be queued. Comparing the start count also catches a
  // unit that was restarted and stopped again, which the state checks alone would miss.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(adm_->device()->force_starts(AudioUnitImp::kAudioOutput), starts);
  EXPECT_NE(adm_->device()->unit_state(AudioUnitImp::kAudioOutput), AudioUnitImp::kStarted);
  EXPECT_NE(adm_->device()->unit_state(AudioUnitImp::kAudioInput), AudioUnitImp::kStarted);
  EXPECT_FALSE(MCloudRTCAudioSession::sharedInstance().isActive());
}

// Counts pause notifications. The counters are atomic because the test polls them while the
// monitor may be reporting from another thread.
struct PauseCounter : MCloudRTCAudioSessionDelegate {
  std::atomic<int> starts{0}, stops{0};
  void didAudioPlayPauseStart(MCloudRTCAudioSession&) override { ++starts; }
  void didAudioPlayPauseStop(MCloudRTCAudioSession&) override { ++stops; }
};

TEST_F(AudioDeviceIOSTest, PauseMonitorReportsOnePauseAfterPlayoutStops) {
  auto counter = std::make_shared<PauseCounter>();
  MCloudRTCAudioSession::sharedInstance().addDelegate(counter);
  ASSERT_EQ(adm_->InitPlayout(), 0);
  ASSERT_EQ(adm_->StartPlayout(), 0);
  ASSERT_TRUE(WaitFor([&] { return transport_.played() >= 10; }));
  EXPECT_EQ(counter->starts.load(), 0);
  ASSERT_EQ(adm_->StopPlayout(), 0);
  // The monitor keeps running after playout stopped: more than 200 ms without callbacks is a pause.
  ASSERT_TRUE(WaitFor([&] { return counter->starts.load() == 1; }, 2000));
  // Stays in the pause for another 150 ms to show that it is reported once when it begins, not
  // again while it lasts.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(counter->starts.load(), 1);
  EXPECT_EQ(counter->stops.load(), 0);
  // Playout callbacks resuming is what ends the pause, so exactly one stop notification is
  // expected.
  ASSERT_EQ(adm_->StartPlayout(), 0);
  EXPECT_TRUE(WaitFor([&] { return counter->stops.load() == 1; }, 2000));
  adm_->StopPlayout();
}

TEST_F(AudioDeviceIOSTest, PlatformWrapperStartsAndStopsTheModule) {
  MCloudRTCAudioDeviceModule::initWithRawPtr(nullptr).startAudioRecod();  // nothing happens
  ASSERT_EQ(adm_->InitRecording(), 0);
  ASSERT_EQ(adm_->InitPlayout(), 0);
  // The wrapper works on a raw pointer and adm_ remains the owner, so the module has to outlive
  // it. Initialization is done above on the module itself; the wrapper is used only to start and
  // stop.
  auto wrapper = MCloudRTCAudioDeviceModule::initWithRawPtr(adm_.get());
  wrapper.startAudioRecod();
  wrapper.startAudioPlay();
  EXPECT_TRUE(adm_->Recording());
  EXPECT_TRUE(adm_->Playing());
  wrapper.stopAudioPlay();
  wrapper.stopAudioRecod();
  EXPECT_FALSE(adm_->Recording());
  EXPECT_FALSE(adm_->Playing());
}

// Stereo playout needs the trial value "Enabled" exactly; the public layer then configures two
// output channels, and every playout callback carries frames x 2 samples.
TEST(AudioDeviceIOSStereo, PlayStereoTrialGivesTwoChannelPlayout) {
  // The two rejected values differ from "Enabled" only in case and in a trailing space, so a
  // comparison that ignores case or trims would fail here.
  struct Case {
    const char* trials;
    bool stereo;
  } cases[] = {{"MRTC.AudioDevice.PlayStereo/Enabled/", true}, {"MRTC.AudioDevice.PlayStereo/enabled/", false},
               {"MRTC.AudioDevice.PlayStereo/Enabled /", false}};
  for (const auto& c : cases) {
    platform::media::AudioSession::sharedInstance().resetForTesting();
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
    ASSERT_TRUE(webrtc::field_trial::InitFieldTrialsFromString(c.trials));
    auto config = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
    // The configuration is process-wide, so this copy is taken before the change and put back once
    // the module is gone.
    auto saved = config;
    config.outputNumberOfChannels = c.stereo ? 2 : 1;
    MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(config);
    std::string out = testing::TempDir() + "audio_device_stereo.wav";
    // The endpoint has two channels in every case, so the WAV file is interleaved stereo even when
    // the module plays mono.
    auto endpoint = std::make_shared<VirtualAudioEndpoint>(VirtualAudioEndpoint::Options{"", 440, 0.5, out, 48000, 2});
    platform::media::SetAudioHardwareFactory(VirtualAudioEndpoint::Factory(endpoint));
    LoopbackTransport transport;
    {
      // The inner scope destroys the module before the endpoint finishes, the factory is removed
      // and the transport goes away.
      AudioDeviceModuleIOS adm;
      adm.RegisterAudioCallback(&transport);
      // Starts with the wrong answer, so the check passes only if the call really writes its
      // result.
      bool available = !c.stereo;
      adm.StereoPlayoutIsAvailable(&available);
      EXPECT_EQ(available, c.stereo) << c.trials;
      ASSERT_EQ(adm.Init(), 0);
      ASSERT_EQ(adm.InitRecording(), 0);
      ASSERT_EQ(adm.InitPlayout(), 0);
      ASSERT_EQ(adm.StartRecording(), 0);
      ASSERT_EQ(adm.StartPlayout(), 0);
      ASSERT_TRUE(WaitFor([&] { return transport.played() >= 40; }));
      adm.StopPlayout();
      adm.StopRecording();
    }
    endpoint->Finish();
    platform::media::SetAudioHardwareFactory(nullptr);
    MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(saved);
    auto wav = platform::media::ReadWavFile(out);
    ASSERT_TRUE(wav);
    EXPECT_EQ(transport.play_channels(), c.stereo ? 2u : 1u) << c.trials;
    // Looks at the last 4800 frames, 100 ms at 48000 Hz; one frame is two samples, left then
    // right.
    size_t n = 4800, frames = wav->samples.size() / 2;
    ASSERT_GT(frames, n);
    double left = 0, right = 0;
    for (size_t f = frames - n; f < frames; ++f) {
      left += std::abs(wav->samples[2 * f]);
      right += std::abs(wav->samples[2 * f + 1]);
    }
    EXPECT_GT(left, 0) << c.trials;
    // Exact equality of doubles is fine here: both are sums of whole numbers far below the limit
    // of exact integers, and the transport wrote the same sample to each channel.
    EXPECT_EQ(left, right) << c.trials;
  }
  webrtc::field_trial::InitFieldTrialsFromString("");
}

TEST_F(AudioDeviceIOSTest, MicrophoneMuteZeroesCapture) {
  // Muted before capture starts, so not even the first blocks carry the tone and the whole file
  // can be required to be zero.
  MCloudRTCAudioSession::sharedInstance().setIsMicphoneMute(true);
  ASSERT_EQ(adm_->InitRecording(), 0);
  ASSERT_EQ(adm_->InitPlayout(), 0);
  ASSERT_EQ(adm_->StartRecording(), 0);
  ASSERT_EQ(adm_->StartPlayout(), 0);
  ASSERT_TRUE(WaitFor([&] { return transport_.played() >= 30; }));
  adm_->StopPlayout();
  adm_->StopRecording();
  MCloudRTCAudioSession::sharedInstance().setIsMicphoneMute(false);
  endpoint_->Finish();
  auto wav = platform::media::ReadWavFile(out_);
  ASSERT_TRUE(wav);
  for (int16_t s : wav->samples) ASSERT_EQ(s, 0);
}

// Disabling local capture swaps the microphone for a source of silent buffers, and enabling it
// swaps back. Recording() follows the microphone, so it is false in between although recording
// callbacks continue.
TEST_F(AudioDeviceIOSTest, DisabledLocalCaptureStopsTheMicrophoneAndFeedsSilence) {
  auto& session = MCloudRTCAudioSession::sharedInstance();
  ASSERT_EQ(adm_->InitRecording(), 0);
  ASSERT_EQ(adm_->StartRecording(), 0);
  // A peak above 1000 proves that the tone was arriving, which gives the later peak of 0 its
  // meaning.
  ASSERT_TRUE(WaitFor([&] { return transport_.recorded() >= 10 && transport_.last_peak() > 1000; }));
  session.setDisableAudioLocalCapture(true);
  // The swap is waited for, since it need not be complete when the setter returns.
  ASSERT_TRUE(WaitFor([&] { return adm_->device()->silent_capture_running(); }));
  EXPECT_FALSE(adm_->Recording());
  EXPECT_NE(adm_->device()->unit_state(AudioUnitImp::kAudioInput), AudioUnitImp::kStarted);
  // The engine still gets capture buffers, all silent.
  int before = transport_.recorded();
  ASSERT_TRUE(WaitFor([&] { return transport_.recorded() >= before + 5; }));
  EXPECT_EQ(transport_.last_peak(), 0);
  session.setDisableAudioLocalCapture(false);
  // Both conditions are needed: the flag may turn true before the first block with the tone has
  // arrived.
  ASSERT_TRUE(WaitFor([&] { return adm_->Recording() && transport_.last_peak() > 1000; }));
  EXPECT_FALSE(adm_->device()->silent_capture_running());
  EXPECT_EQ(adm_->device()->unit_state(AudioUnitImp::kAudioInput), AudioUnitImp::kStarted);
  adm_->StopRecording();
}

// A stream player announces interruptions; a reset with no unit only gets as far as the begin.
TEST_F(AudioDeviceIOSTest, PlayerInstanceAnnouncesInterruptions) {
  // The case without a unit has to come first. All cases share adm_, and once InitPlayout() has
  // run, the later ones have a unit.
  struct Case {
    const char* trials;
    bool with_unit;
    std::vector<std::string> expected;
  } cases[] = {
      {"MRTC.Instance.Player/EnabledForPlayback/", false, {"MRTC_IOS_INTERRUPTION_BEGIN"}},
      {"MRTC.Instance.Player/EnabledForPlayback/", true, {"MRTC_IOS_INTERRUPTION_BEGIN", "MRTC_IOS_INTERRUPTION_END"}},
      {"MRTC.Instance.Player/Disabled/", true, {}},
  };
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  for (const auto& c : cases) {
    ASSERT_TRUE(field_trial::InitFieldTrialsFromString(c.trials));
    std::mutex mutex;
    std::vector<std::string> seen;
    auto token = center.addObserverForName("", nullptr, nullptr, [&](const platform::foundation::Notification& n) {
      // rfind with position 0 can match only at the start, so this is a prefix test that drops
      // unrelated notifications.
      if (n.name.rfind("MRTC_IOS_INTERRUPTION", 0) != 0) return;
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(n.name);
    });
    if (c.with_unit) ASSERT_EQ(adm_->InitPlayout(), 0);
    adm_->device()->OnResetAudioDevice();
    // Lifecycle calls run on the device's queue behind the reset: once one returns, the reset ran.
    adm_->device()->StopPlayout();
    // The observer refers to mutex and seen by reference, so it is removed before they go out of
    // scope at the end of this pass.
    center.removeObserver(token);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, c.expected) << c.trials << " unit:" << c.with_unit;
  }
  ASSERT_TRUE(field_trial::InitFieldTrialsFromString(""));
}

}  // namespace
}  // namespace webrtc
