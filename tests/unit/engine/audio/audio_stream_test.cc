// Audio from the virtual microphone through capture processing, the encoder, RTP, NetEq and the
// mixer to the virtual speaker, in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_legacy_stats.h"
#include "engine/audio/audio_level.h"
#include "engine/audio/audio_receive_stream.h"
#include "engine/audio/audio_send_stream.h"
#include "engine/audio/audio_transport_impl.h"
#include "engine/audio/rtp_audio_level_extension.h"
#include "engine/modules/audio_processing_wrapper/apm_wrapper.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"
#include "platform/media/audio_session.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/media/wav_file.h"

namespace webrtc {
namespace {

// Share of the energy in s[start, start + n) that lies at hz: about 1 for a pure tone, 0 for
// silence. Correlating with both cosine and sine makes the phase irrelevant. For a sine of
// amplitude A the squares add up to (A*n/2)^2 and the energy is A^2*n/2, so the factor 2/n brings
// the ratio to 1. The range must lie inside s.
double ToneShare(const std::vector<int16_t>& s, size_t start, size_t n, double hz, int rate) {
  double re = 0, im = 0, energy = 0;
  for (size_t i = 0; i < n; ++i) {
    double v = s[start + i];
    re += v * std::cos(2 * M_PI * hz * i / rate);
    im += v * std::sin(2 * M_PI * hz * i / rate);
    energy += v * v;
  }
  return energy > 0 ? 2 * (re * re + im * im) / n / energy : 0;
}

struct Case {
  // Goes into the test name and the WAV file name, so it must be unique and hold only letters and
  // digits.
  const char* label;
  SdpAudioFormat format;
  int payload_type;
};

class AudioStreamLoopTest : public testing::TestWithParam<Case> {};

TEST_P(AudioStreamLoopTest, VirtualToneReachesTheSpeakerThroughRtp) {
  // Both sessions are singletons and would carry state over from one codec's run to the next.
  platform::media::AudioSession::sharedInstance().resetForTesting();
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  std::string out = testing::TempDir() + "audio_stream_loop_" + GetParam().label + ".wav";
  auto endpoint = std::make_shared<platform::media::VirtualAudioEndpoint>(
      platform::media::VirtualAudioEndpoint::Options{"", 600, 0.3, out, 48000, 1});
  // This setting is global, so it is taken back once the device module is gone.
  platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint));

  auto mixer = std::make_shared<AudioMixer>();
  AudioReceiveStream::Config rconfig;
  // The SSRC, the payload type and the extension id 1 must be the same here as in the sender's
  // configuration below, because no signalling carries them across.
  rconfig.remote_ssrc = 0x1234;
  rconfig.decoder_map[GetParam().payload_type] = GetParam().format;
  rconfig.audio_level_extension_id = 1;
  auto receive = std::make_shared<AudioReceiveStream>(rconfig, CreateBuiltinAudioDecoderFactory());
  mixer->AddSource(receive);

  // Atomic because the send callback need not run on the test's thread.
  std::atomic<int> with_level{0}, packets{0};
  std::mt19937 rng(3);
  AudioSendStream::Config sconfig;
  sconfig.ssrc = 0x1234;
  sconfig.payload_type = GetParam().payload_type;
  sconfig.format = GetParam().format;
  sconfig.audio_level_extension_id = 1;
  // The far end's audio is our own capture here: an echo canceller would rightly remove it.
  sconfig.enable_audio_processing = false;
  // Captures by reference, so the counters and the receiver have to be declared before the sender
  // in order to outlive it. The ASSERT inside only leaves the lambda, and that packet is then not
  // delivered.
  sconfig.send_transport = [&](std::vector<uint8_t> wire) {
    RtpPacket parsed;
    ASSERT_TRUE(parsed.Parse(wire));
    // Counted before the loss below, so that the count can be compared with all packets sent.
    if (AudioLevelExtension::Parse(parsed, 1)) ++with_level;
    // Every 20th packet is lost on the way.
    if (++packets % 20 == 0) return;
    receive->DeliverRtp(wire, rtc::TimeMillis());
  };
  auto send = std::make_shared<AudioSendStream>(sconfig, CreateBuiltinAudioEncoderFactory());
  ASSERT_TRUE(send->ok());
  AudioTransportImpl transport(mixer);
  transport.AddSendStream(send);

  {
    // The inner scope destroys the device module before the transport it calls back into.
    AudioDeviceModuleIOS adm;
    adm.RegisterAudioCallback(&transport);
    ASSERT_EQ(adm.Init(), 0);
    ASSERT_EQ(adm.InitRecording(), 0);
    ASSERT_EQ(adm.InitPlayout(), 0);
    ASSERT_EQ(adm.StartRecording(), 0);
    ASSERT_EQ(adm.StartPlayout(), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for 72000 played samples, 1.5 s at 48 kHz, but no longer than 10 s. Running out of
    // time is not a failure by itself; the checks on counts and samples below would show it.
    while (endpoint->frames_played() < 48000 * 3 / 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    adm.StopRecording();
    adm.StopPlayout();
  }
  endpoint->Finish();
  platform::media::SetAudioHardwareFactory(nullptr);

  // 1.5 s make about 75 packets of 20 ms, so 40 leaves room for start-up. It also makes sure that
  // the 20th packet was dropped and later ones followed, without which the receiver could not
  // notice a loss.
  EXPECT_GT(packets.load(), 40);
  EXPECT_EQ(with_level.load(), packets.load());
  auto rstats = receive->GetStats();
  EXPECT_GT(rstats.packets_received, 30u);
  EXPECT_GE(rstats.packets_lost, 1);
  ASSERT_TRUE(rstats.last_rfc6464_level);
  EXPECT_LT(*rstats.last_rfc6464_level, 30);  // a 0.3 full-scale tone is about 13 dBov down
  // On the 16-bit scale, where the 0.3 tone peaks near 9830.
  EXPECT_GT(rstats.audio_level, 1000);
  EXPECT_GT(send->GetStats().audio_level, 1000);
  auto legacy = LegacyAudioReceiverValues(rstats);
  EXPECT_EQ(legacy["packetsLost"], std::to_string(rstats.packets_lost));
  EXPECT_GT(std::stoi(legacy["audioOutputLevel"]), 1000);
  EXPECT_GE(std::stoi(legacy["googJitterBufferMs"]), 0);
  EXPECT_GT(std::stoi(LegacyAudioSenderValues(send->GetStats())["audioInputLevel"]), 1000);

  auto wav = platform::media::ReadWavFile(out);
  ASSERT_TRUE(wav);
  // Also guards the subtraction of 24000 below, which would wrap around on a shorter file.
  ASSERT_GT(wav->samples.size(), 48000u);
  // The last half second played is the 600 Hz tone.
  EXPECT_GT(ToneShare(wav->samples, wav->samples.size() - 24000, 24000, 600, 48000), 0.7);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioStreamLoopTest,
                         testing::Values(Case{"Opus", SdpAudioFormat("opus", 48000, 2), 111},
                                         Case{"Pcma", SdpAudioFormat("PCMA", 8000, 1), 8},
                                         Case{"G722", SdpAudioFormat("G722", 8000, 1), 9}),
                         [](const auto& info) { return std::string(info.param.label); });

// The sender reports map the capture clock to the wall clock: the newest captured sample, not the
// newest packet's first one, which was captured a packet's length (20 ms) earlier.
TEST(AudioSendStreamClock, TheSenderReportsAnchorIsTheEndOfTheNewestCapturedBlock) {
  AudioSendStream::Config config;
  config.ssrc = 7;
  config.enable_audio_processing = false;
  std::vector<uint32_t> stamps;
  config.send_transport = [&](std::vector<uint8_t> wire) {
    RtpPacket parsed;
    ASSERT_TRUE(parsed.Parse(wire));
    stamps.push_back(parsed.Timestamp());
  };
  AudioSendStream send(config, CreateBuiltinAudioEncoderFactory());
  ASSERT_TRUE(send.ok());
  AudioFrame frame;
  // 10 ms at 48 kHz, half of a 20 ms packet.
  frame.samples_per_channel_ = 480;
  frame.sample_rate_hz_ = 48000;
  frame.num_channels_ = 1;
  for (int i = 0; i < 8; ++i) {
    for (size_t n = 0; n < 480; ++n) frame.mutable_data()[n] = static_cast<int16_t>(3000 * std::sin(n * 0.1));
    send.SendAudioData(frame);
  }
  // Eight blocks of 10 ms fill four packets, with nothing left waiting in the encoder.
  ASSERT_EQ(stamps.size(), 4u);
  const auto stats = send.GetStats();
  EXPECT_EQ(stats.last_rtp_timestamp, stamps.back());
  // The newest packet is stamped with its first sample and holds two blocks, so the end of the
  // capture lies 2 * 480 = 960 ticks later.
  EXPECT_EQ(stats.capture_end_rtp_timestamp - stamps.back(), 960u);
}

TEST(AudioMixerTest, SumsSourcesWithSaturation) {
  // Source of a constant value, in blocks of 10 ms at whatever rate the mixer asks for.
  struct Fixed : AudioMixer::Source {
    int16_t value;
    explicit Fixed(int16_t v) : value(v) {}
    AudioFrameInfo GetAudioFrameWithInfo(int rate, AudioFrame* f) override {
      f->sample_rate_hz_ = rate;
      f->num_channels_ = 1;
      f->samples_per_channel_ = size_t(rate / 100);
      std::fill(f->mutable_data(), f->mutable_data() + f->samples_per_channel_, value);
      return AudioFrameInfo::kNormal;
    }
    // The same for every instance, yet two of them are summed below: the mixer tells sources apart
    // by object, not by SSRC.
    uint32_t Ssrc() const override { return 1; }
  };
  AudioMixer mixer;
  auto a = std::make_shared<Fixed>(30000);
  mixer.AddSource(a);
  mixer.AddSource(std::make_shared<Fixed>(10000));
  // Adding the same object twice is refused, so it cannot count double in the sum.
  EXPECT_FALSE(mixer.AddSource(a));
  AudioFrame out;
  mixer.Mix(16000, 2, &out);
  EXPECT_EQ(out.samples_per_channel_, 160u);
  // 30000 + 10000 = 40000 is held at 32767 instead of wrapping to a negative value.
  EXPECT_EQ(out.data()[0], 32767);
  // The last of 160 * 2 interleaved values, which shows that the mono sources reach the right
  // channel up to the end of the block.
  EXPECT_EQ(out.data()[319], 32767);
  mixer.RemoveSource(a.get());
  mixer.Mix(16000, 1, &out);
  // The remaining source comes through at its own value, so the mixer does not scale by the number
  // of sources.
  EXPECT_EQ(out.data()[5], 10000);
}

TEST(AudioLevelTest, Rfc6464LevelsAndFullRangeLevel) {
  std::vector<int16_t> silence(480, 0), full(480, 32767), tone(480);
  // 480 samples hold ten whole periods of 1 kHz, so the RMS does not depend on where the block is
  // cut.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(3277 * std::sin(2 * M_PI * 1000 * i / 48000.0));
  // Levels count dB below overload, so a larger number is quieter; 127 is the largest that the
  // 7-bit field can hold.
  EXPECT_EQ(ComputeRfc6464Level(silence.data(), silence.size()), 127);
  EXPECT_EQ(ComputeRfc6464Level(full.data(), full.size()), 0);
  // 0.1 full-scale sine: RMS 0.0707, 23 dB below overload.
  EXPECT_EQ(ComputeRfc6464Level(tone.data(), tone.size()), 23);
  AudioLevel level;
  for (int i = 0; i < 10; ++i) level.ComputeLevel(tone.data(), tone.size(), 0.01);
  // The level follows the peak, 3277, and not the RMS of about 2317. Ten blocks of 0.01 s add up
  // to the 0.1 s checked next.
  EXPECT_NEAR(level.LevelFullRange(), 3277, 2);
  EXPECT_NEAR(level.TotalDuration(), 0.1, 1e-9);
}

TEST(AudioProcessingWrapperTest, SuppressesStationaryNoiseAndRejectsBadFormats) {
  auto apm = mrtc_apm::CaptureProcessor::Create(mrtc_apm::Config{false, true, false, true});
  ASSERT_TRUE(apm);
  std::vector<int16_t> block(160);
  // A block must be 10 ms long, which is 160 samples at 16 kHz, not 100.
  EXPECT_NE(apm->ProcessCapture(block.data(), 100, 16000, 1), 0);
  // 441 samples are 10 ms at 44.1 kHz, so here it is the rate that is refused.
  EXPECT_NE(apm->ProcessCapture(block.data(), 441, 44100, 1), 0);
  // The fixed seed gives the same noise in every run.
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0, 1500);
  double in_energy = 0, out_energy = 0;
  for (int i = 0; i < 300; ++i) {
    // Clamped first, because converting a double outside the range of int16_t is undefined.
    for (auto& s : block) s = int16_t(std::clamp(noise(rng), -32768.0, 32767.0));
    // The input energy is summed before the call, since ProcessCapture overwrites the block with
    // its output.
    double e = 0;
    for (auto s : block) e += double(s) * s;
    ASSERT_EQ(apm->ProcessCapture(block.data(), 160, 16000, 1), 0);
    // The first 200 blocks, 2 s, give the suppressor time to learn the noise; only the last 100
    // are measured.
    if (i >= 200) {
      in_energy += e;
      for (auto s : block) out_energy += double(s) * s;
    }
  }
  // Half the energy means at least 3 dB of suppression.
  EXPECT_LT(out_energy, in_energy * 0.5);
}

}  // namespace
}  // namespace webrtc
