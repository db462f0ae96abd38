#pragma once

#include "platform/media/audio_toolbox.h"

// Application audio devices that the external audio unit drives in place of the microphone and
// the loudspeaker. Format, start, stop and uninitialise come on the audio device's task queue;
// onRenderData on the thread that pushed the captured block (the application's).
class MCloudRTCExternalAudioRecordDeviceDelegate {
 public:
  virtual ~MCloudRTCExternalAudioRecordDeviceDelegate() = default;
  virtual bool initializeExternalRecordFormat(const platform::media::AudioStreamBasicDescription* format) = 0;
  virtual bool uninitializeExternalRecord() = 0;
  virtual bool startExternalRecord() = 0;
  virtual bool stopExternalRecord() = 0;
  // Writes the captured samples into `ioData` (one buffer, sized by the engine).
  virtual platform::media::OSStatus onRenderData(platform::media::AudioUnitRenderActionFlags* flags,
                                                 const platform::media::AudioTimeStamp* time, uint32_t busNum,
                                                 uint32_t numFrames, platform::media::AudioBufferList* ioData) = 0;
};

class MCloudRTCExternalAudioPlayerDeviceDelegate {
 public:
  virtual ~MCloudRTCExternalAudioPlayerDeviceDelegate() = default;
  virtual bool initializeExternalPlayerFormat(const platform::media::AudioStreamBasicDescription* format) = 0;
  virtual bool uninitializeExternalPlayer() = 0;
  virtual bool startExternalPlayer() = 0;
  virtual bool stopExternalPlayer() = 0;
};

// An application audio processor handed to the audio device (capture path).
class MCloudRTCExternalAudioProcessDeviceDelegate {
 public:
  virtual ~MCloudRTCExternalAudioProcessDeviceDelegate() = default;
  virtual bool initializeExternalFormat(const platform::media::AudioStreamBasicDescription* format) = 0;
  // Fills `out` (channels, byte size, data). Data other than in->mData must come from malloc: the
  // caller frees it.
  virtual void processBuffer(platform::media::AudioBuffer* in, platform::media::AudioBuffer* out) = 0;
};

// Base classes for application devices: every operation refuses (false, 0, nothing).
class MCloudRTCExternalAudioRecordDevice : public MCloudRTCExternalAudioRecordDeviceDelegate {
 public:
  bool initializeExternalRecordFormat(const platform::media::AudioStreamBasicDescription*) override { return false; }
  bool uninitializeExternalRecord() override { return false; }
  bool startExternalRecord() override { return false; }
  bool stopExternalRecord() override { return false; }
  platform::media::OSStatus onRenderData(platform::media::AudioUnitRenderActionFlags*,
                                         const platform::media::AudioTimeStamp*, uint32_t, uint32_t,
                                         platform::media::AudioBufferList*) override {
    return 0;
  }
};

class MCloudRTCExternalAudioPlayerDevice : public MCloudRTCExternalAudioPlayerDeviceDelegate {
 public:
  bool initializeExternalPlayerFormat(const platform::media::AudioStreamBasicDescription*) override { return false; }
  bool uninitializeExternalPlayer() override { return false; }
  bool startExternalPlayer() override { return false; }
  bool stopExternalPlayer() override { return false; }
};

class MCloudRTCExternalAudioProcessDevice : public MCloudRTCExternalAudioProcessDeviceDelegate {
 public:
  bool initializeExternalFormat(const platform::media::AudioStreamBasicDescription*) override { return false; }
  void processBuffer(platform::media::AudioBuffer*, platform::media::AudioBuffer*) override {}
};
