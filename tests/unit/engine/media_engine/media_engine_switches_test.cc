/*
 * Checks that field trials change three media defaults: the degradation preference, the audio
 * options and the starting output volume. Trials are global state, so the fixture clears them
 * after each test and the tests install their own string before calling the code under test. The
 * volume test depends on that order, since it builds one channel before the trial is set and one
 * after.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_media_channel.h"
#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/media/engine/degradation_preference.h"
#include "engine/media/engine/media_engine.h"
#include "engine/rtc_base/field_trial.h"

namespace cricket {
namespace {

using webrtc::DegradationPreference;

class MediaEngineSwitches : public testing::Test {
 protected:
  void TearDown() override { webrtc::field_trial::InitFieldTrialsFromString(""); }
  // ASSERT_TRUE returns only from this helper, so a rejected string marks the test as failed but
  // does not stop it.
  static void Trials(const std::string& text) { ASSERT_TRUE(webrtc::field_trial::InitFieldTrialsFromString(text)); }
};

TEST_F(MediaEngineSwitches, DegradationPreferenceFirstRuleWins) {
  struct Case {
    const char* trials;
    DegradationInputs in;
    DegradationPreference want;
  };
  // Each input differs from the plain camera in one field, so a changed result can be traced to
  // that field. The table shows that screencast, the fluid hint, disabled overuse detection and
  // explicit parameters each beat the trial, and that the trial value is case-sensitive.
  DegradationInputs camera, screen, no_overuse, with_params, fluid;
  screen.screencast = true;
  no_overuse.cpu_overuse_detection = false;
  with_params.parameters = DegradationPreference::BALANCED;
  fluid.content_hint = "fluid";
  const Case cases[] = {
      {"", camera, DegradationPreference::MAINTAIN_FRAMERATE},
      {"MRTC-Video-Degradation-Preference/BALANCED/", camera, DegradationPreference::BALANCED},
      {"MRTC-Video-Degradation-Preference/BALANCED/", screen, DegradationPreference::MAINTAIN_RESOLUTION},
      {"MRTC-Video-Degradation-Preference/balanced/", camera, DegradationPreference::MAINTAIN_FRAMERATE},
      {"MRTC-Video-Degradation-Preference/MAINTAIN_RESOLUTION/", camera, DegradationPreference::MAINTAIN_RESOLUTION},
      {"MRTC-Video-Degradation-Preference/MAINTAIN_RESOLUTION/", fluid, DegradationPreference::MAINTAIN_FRAMERATE},
      {"MRTC-Video-Degradation-Preference/BALANCED/", no_overuse, DegradationPreference::DISABLED},
      {"MRTC-Video-Degradation-Preference/MAINTAIN_RESOLUTION/", with_params, DegradationPreference::BALANCED},
      {"WebRTC-Video-BalancedDegradation/Enabled/", camera, DegradationPreference::BALANCED},
  };
  for (const auto& c : cases) {
    // Each call has to replace the previous trials: the last row expects BALANCED right after a
    // row that set MAINTAIN_RESOLUTION.
    Trials(c.trials);
    EXPECT_EQ(GetDegradationPreference(c.in), c.want) << c.trials;
  }
}

TEST_F(MediaEngineSwitches, NoiseSuppressionOnlyWithTheTrialAndTheDeviceKeepsEchoAndGain) {
  auto o = MediaEngine::DefaultAudioOptions();
  EXPECT_FALSE(o.noise_suppression);
  EXPECT_FALSE(o.echo_cancellation);
  EXPECT_FALSE(o.gain_control);
  EXPECT_FALSE(o.high_pass_filter);
  // The options are fetched again because the copy in o was made before the trial was set.
  Trials("MRTC.Soft.NS.Enable/Enabled/");
  EXPECT_TRUE(MediaEngine::DefaultAudioOptions().noise_suppression);
}

TEST_F(MediaEngineSwitches, SilentStartMutesTheDefaultOutputVolume) {
  webrtc::AudioMediaChannel::Dependencies deps;
  deps.encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
  deps.decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
  deps.mixer = std::make_shared<webrtc::AudioMixer>();
  deps.post_to_network = [](std::function<void()> f) { f(); };
  EXPECT_EQ(webrtc::AudioMediaChannel(deps).default_output_volume(), 1.0);
  Trials("MRTC.Player.SilentStart/Enabled/");
  webrtc::AudioMediaChannel silent(deps);
  EXPECT_EQ(silent.default_output_volume(), 0.0);
  // The trial only picks the starting value; an explicit volume still replaces the 0.
  silent.SetDefaultOutputVolume(0.5);
  EXPECT_EQ(silent.default_output_volume(), 0.5);
}

}  // namespace
}  // namespace cricket
