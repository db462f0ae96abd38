#pragma once

#include "platform/media/audio_toolbox.h"

// An application audio processor handed to the audio device (capture path).
class MCloudRTCExternalAudioProcessDeviceDelegate {
 public:
  virtual ~MCloudRTCExternalAudioProcessDeviceDelegate() = default;
  virtual bool initializeExternalFormat(const platform::media::AudioStreamBasicDescription* format) = 0;
  // Fills `out` (channels, byte size, data). Data other than in->mData must come from malloc: the
  // caller frees it.
  virtual void processBuffer(platform::media::AudioBuffer* in, platform::media::AudioBuffer* out) = 0;
};
