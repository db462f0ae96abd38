#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/sdk/MCloudRTCExternalAudioPlayerClient.h"
#include "engine/sdk/MCloudRTCExternalAudioRecordClient.h"
#include "platform/media/audio_toolbox.h"

// The application's capture device. Every method is optional: nullopt means "not implemented",
// which the SDK answers as NO (and -1 for the render status). Format, start, stop and
// uninitialise come on the engine's audio device thread; onRenderData on the thread that pushed
// the block through the record client, and must not block.
class MirelRtcRoomApiAudioExternalRecordDevice {
 public:
  virtual ~MirelRtcRoomApiAudioExternalRecordDevice() = default;
  virtual std::optional<bool> initializeExternalRecordFormat(const platform::media::AudioStreamBasicDescription*) {
    return std::nullopt;
  }
  virtual std::optional<bool> uninitializeExternalRecord() { return std::nullopt; }
  virtual std::optional<bool> startExternalRecord() { return std::nullopt; }
  virtual std::optional<bool> stopExternalRecord() { return std::nullopt; }
  // Writes the captured samples into `ioData`.
  virtual std::optional<platform::media::OSStatus> onRenderData(platform::media::AudioUnitRenderActionFlags* flags,
                                                                const platform::media::AudioTimeStamp* time,
                                                                uint32_t busNum, uint32_t numFrames,
                                                                platform::media::AudioBufferList* ioData) {
    return std::nullopt;
  }
};

// The application's playout device; it pulls the audio to play through its player client.
class MirelRtcRoomApiAudioExternalPlayerDevice {
 public:
  virtual ~MirelRtcRoomApiAudioExternalPlayerDevice() = default;
  virtual std::optional<bool> initializeExternalPlayerFormat(const platform::media::AudioStreamBasicDescription*) {
    return std::nullopt;
  }
  virtual std::optional<bool> uninitializeExternalPlayer() { return std::nullopt; }
  virtual std::optional<bool> startExternalPlayer() { return std::nullopt; }
  virtual std::optional<bool> stopExternalPlayer() { return std::nullopt; }
};

// Supplies the application's devices when the engine builds its audio units (set on the facade
// with setAudioExternalDeviceDelegate, held weakly). The devices keep the clients and exchange
// audio through them; the SDK holds the devices weakly, so the application keeps them alive.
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
