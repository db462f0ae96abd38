#pragma once

#include <memory>

#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalDeviceDelegate.h"

// The engine's record device over the application's capture device: every call is forwarded to
// the device, held weakly; a device that is gone or does not implement the call answers NO (-1
// for the render status). Made by the facade when the engine asks for a record device. Holds no
// lock: the engine's threads call straight through.
class MirelRtcRoomApiAudioExternalRecord : public MCloudRTCExternalAudioRecordDevice {
 public:
  // Asks `delegate` for the application's device with `client`.
  MirelRtcRoomApiAudioExternalRecord(const std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate>& delegate,
                                     std::shared_ptr<MCloudRTCExternalAudioRecordClient> client);

  bool initializeExternalRecordFormat(const platform::media::AudioStreamBasicDescription* format) override;
  bool uninitializeExternalRecord() override;
  bool startExternalRecord() override;
  bool stopExternalRecord() override;
  platform::media::OSStatus onRenderData(platform::media::AudioUnitRenderActionFlags* flags,
                                         const platform::media::AudioTimeStamp* time, uint32_t busNum,
                                         uint32_t numFrames, platform::media::AudioBufferList* ioData) override;

  std::shared_ptr<MirelRtcRoomApiAudioExternalRecordDevice> deviceDelegate() const { return deviceDelegate_.lock(); }

 private:
  std::weak_ptr<MirelRtcRoomApiAudioExternalRecordDevice> deviceDelegate_;
};
