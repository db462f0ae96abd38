#pragma once

#include <memory>

#include "platform/media/audio_toolbox.h"

class MCloudRTCExternalAudioRecordClient;
class MCloudRTCExternalAudioPlayerClient;

// An application capture device. The engine calls it on its audio threads; an unanswered method
// counts as NO (and -1 for the render status).
class MirelRtcRoomApiAudioExternalRecordDevice {
 public:
  virtual ~MirelRtcRoomApiAudioExternalRecordDevice() = default;
  virtual bool initializeExternalRecordFormat(
      const platform::media::AudioStreamBasicDescription* format) {
    return false;
  }
  virtual bool uninitializeExternalRecord() { return false; }
  virtual bool startExternalRecord() { return false; }
  virtual bool stopExternalRecord() { return false; }
  virtual platform::media::OSStatus onRenderData(platform::media::AudioUnitRenderActionFlags* flags,
                                                 const platform::media::AudioTimeStamp* time,
                                                 uint32_t busNum, uint32_t numFrames,
                                                 platform::media::AudioBufferList* ioData) {
    return -1;
  }
};

// An application playout device; unanswered methods count as NO.
class MirelRtcRoomApiAudioExternalPlayerDevice {
 public:
  virtual ~MirelRtcRoomApiAudioExternalPlayerDevice() = default;
  virtual bool initializeExternalPlayerFormat(
      const platform::media::AudioStreamBasicDescription* format) {
    return false;
  }
  virtual bool uninitializeExternalPlayer() { return false; }
  virtual bool startExternalPlayer() { return false; }
  virtual bool stopExternalPlayer() { return false; }
};

// Supplier of the application's audio devices (set with setAudioExternalDeviceDelegate, held
// weakly). The engine client given to each call is how the device exchanges audio: the record
// client is told when captured audio is ready, the player client fills the playout buffers. The
// SDK holds the returned devices weakly: the application keeps them alive. Null: no device.
class MirelRtcRoomApiAudioExternalDeviceDelegate {
 public:
  virtual ~MirelRtcRoomApiAudioExternalDeviceDelegate() = default;
  virtual std::shared_ptr<MirelRtcRoomApiAudioExternalRecordDevice> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
    return nullptr;
  }
  virtual std::shared_ptr<MirelRtcRoomApiAudioExternalPlayerDevice> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
    return nullptr;
  }
};
