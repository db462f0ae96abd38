/*
 * Declares the module that joins an AudioDeviceBuffer and an AudioDeviceIOS behind the engine's
 * AudioDeviceModule interface. Callers use the overrides for control, while device() and buffer()
 * open the two parts directly.
 */
#pragma once

#include <memory>

#include "engine/modules/audio_device/audio_device_buffer.h"
#include "engine/modules/audio_device/include/audio_device.h"
#include "engine/sdk/native/src/audio/audio_device_ios.h"

namespace webrtc {

// The engine's audio device module over AudioDeviceIOS. Owns the audio device buffer and holds the
// device through a shared pointer; its destructor shuts the device down.
class AudioDeviceModuleIOS : public AudioDeviceModule {
 public:
  explicit AudioDeviceModuleIOS(bool bypass_voice_processing = false);
  ~AudioDeviceModuleIOS() override;

  int32_t ActiveAudioLayer(AudioLayer* audio_layer) const override;
  int32_t RegisterAudioCallback(AudioTransport* audio_callback) override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  int32_t PlayoutIsAvailable(bool* available) override;
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t RecordingIsAvailable(bool* available) override;
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;
  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override;
  int32_t StereoPlayoutIsAvailable(bool* available) const override;
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool* enabled) const override;
  int32_t StereoRecordingIsAvailable(bool* available) const override;
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool* enabled) const override;
  int32_t PlayoutDelay(uint16_t* delay_ms) const override;

  // Borrowed pointer: ownership stays with the module, whose destructor shuts the device down and
  // drops its reference, so it should not be kept beyond the module's life.
  AudioDeviceIOS* device() const { return audio_device_.get(); }
  const AudioDeviceBuffer& buffer() const { return audio_device_buffer_; }

 private:
  // Declared before audio_device_ on purpose of order: members are built top down and destroyed
  // bottom up, so the buffer exists before the device is made and goes away after the device
  // reference. Swapping the two would break that.
  AudioDeviceBuffer audio_device_buffer_;
  std::shared_ptr<AudioDeviceIOS> audio_device_;
};

}  // namespace webrtc
