#pragma once

#include <cstdint>
#include <mutex>

#include "platform/media/audio_toolbox.h"

namespace webrtc {
class ExternalAudioUnitObserver;
}

// Handed to the application's player device, which pulls each block to play through it (the
// engine fills the buffer list). Made and owned by the external audio unit; a call after the unit
// went away answers kAudioUnitErr_Uninitialized.
// Thread-safe.
class MCloudRTCExternalAudioPlayerClient {
 public:
  explicit MCloudRTCExternalAudioPlayerClient(webrtc::ExternalAudioUnitObserver* observer) : observer_(observer) {}

  platform::media::OSStatus onGetPlayoutData(platform::media::AudioUnitRenderActionFlags* flags,
                                      const platform::media::AudioTimeStamp* time, uint32_t busNum,
                                      uint32_t numFrames, platform::media::AudioBufferList* ioData);

  // Called by the unit before it goes away; waits for a call in progress.
  void detach();

 private:
  std::mutex mutex_;
  webrtc::ExternalAudioUnitObserver* observer_;
};
