/*
 * Supplies the audio-session defaults and guards one shared copy of them with a mutex; callers get
 * and store whole values, so the instance itself is never exposed.
 */
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"

#include "engine/rtc_base/field_trial.h"

namespace {

std::mutex& ConfigurationMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

MCloudRTCAudioSessionConfiguration& SharedConfiguration() {
  // Built on first use, with the mutex held by either caller; the field trial is read at that
  // moment for the shared copy.
  static auto* configuration = new MCloudRTCAudioSessionConfiguration();
  return *configuration;
}

}  // namespace

MCloudRTCAudioSessionConfiguration::MCloudRTCAudioSessionConfiguration() {
  if (webrtc::field_trial::IsEnabled("MRTC.Instance.Player")) {
    category = "Playback";
    mode = "Default";
  }
}

MCloudRTCAudioSessionConfiguration MCloudRTCAudioSessionConfiguration::webRTCConfiguration() {
  std::lock_guard<std::mutex> lock(ConfigurationMutex());
  return SharedConfiguration();
}

void MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(
    const MCloudRTCAudioSessionConfiguration& configuration) {
  std::lock_guard<std::mutex> lock(ConfigurationMutex());
  SharedConfiguration() = configuration;
}
