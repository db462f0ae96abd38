#include "engine/sdk/MCloudRTCExternalAudioPlayerClient.h"

#include "engine/sdk/native/src/audio/external_audio_unit_observer.h"

platform::media::OSStatus MCloudRTCExternalAudioPlayerClient::onGetPlayoutData(
    platform::media::AudioUnitRenderActionFlags* flags, const platform::media::AudioTimeStamp* time, uint32_t busNum,
    uint32_t numFrames, platform::media::AudioBufferList* ioData) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!observer_) return platform::media::kAudioUnitErr_Uninitialized;
  return observer_->OnGetPlayoutData(flags, time, busNum, numFrames, ioData);
}

void MCloudRTCExternalAudioPlayerClient::detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = nullptr;
}
