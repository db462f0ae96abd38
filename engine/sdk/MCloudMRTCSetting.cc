/*
 * Forwards static calls to the engine's NativeSetting, keeping no state of its own; the feature
 * list is a fixed set of names.
 */
#include "engine/sdk/MCloudMRTCSetting.h"

#include "engine/rtc_base/native_setting.h"

std::string MCloudMRTCSetting::getGitVersion() { return webrtc::NativeSetting::GetGitVersion(); }

void MCloudMRTCSetting::syncNTPTime() { webrtc::NativeSetting::GetInstance()->SyncNtpTime(); }

// A negative value keeps its low bits through the unsigned casts: -1 becomes SSRC 0xffffffff.
void MCloudMRTCSetting::clearVideoTransport(int64_t ssrc) {
  webrtc::NativeSetting::GetInstance()->ClearVideoTransport(
      static_cast<uint32_t>(static_cast<uint64_t>(ssrc) & 0xffffffffu));
}

void MCloudMRTCSetting::destroyVideoTransport() {
  webrtc::NativeSetting::GetInstance()->DestroyVideoTransport();
}

std::vector<std::string> MCloudMRTCSetting::getFeatureList() {
  return {"HAVE_AUDIO_OPUS_CODEC", "HAVE_H264_CODEC", "HAVE_H263_CODEC", "HAVE_G711_CODEC"};
}
