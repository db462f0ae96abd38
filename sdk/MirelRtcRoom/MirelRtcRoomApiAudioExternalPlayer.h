#pragma once

#include <memory>

#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalDeviceDelegate.h"

// The engine's player device over the application's playout device, forwarded like the record
// adapter (a missing device or call answers NO).
class MirelRtcRoomApiAudioExternalPlayer : public MCloudRTCExternalAudioPlayerDevice {
 public:
  MirelRtcRoomApiAudioExternalPlayer(const std::shared_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate>& delegate,
                                     std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client);

  bool initializeExternalPlayerFormat(const platform::media::AudioStreamBasicDescription* format) override;
  bool uninitializeExternalPlayer() override;
  bool startExternalPlayer() override;
  bool stopExternalPlayer() override;

  std::shared_ptr<MirelRtcRoomApiAudioExternalPlayerDevice> deviceDlegate() const { return deviceDlegate_.lock(); }

 private:
  std::weak_ptr<MirelRtcRoomApiAudioExternalPlayerDevice> deviceDlegate_;
};
