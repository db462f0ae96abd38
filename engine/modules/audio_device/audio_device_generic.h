/*
 * Declares the contract for a device backend, with playout and recording following the same
 * pattern of query, initialise, start and stop. Status comes back as the return code while answers
 * go out through reference parameters. Samples do not pass through these calls: they travel in the
 * AudioDeviceBuffer given to AttachAudioBuffer.
 */
#pragma once

#include <cstdint>

#include "engine/modules/audio_device/audio_parameters.h"
#include "engine/modules/audio_device/include/audio_device.h"

namespace webrtc {

// A forward declaration is enough because this header uses only a pointer to the class.
class AudioDeviceBuffer;

// A platform audio device behind an AudioDeviceModule. Engine codes: 0 success, -1 failure.
class AudioDeviceGeneric {
 public:
  // Virtual so that a backend can be deleted through a pointer to this base.
  virtual ~AudioDeviceGeneric() = default;
  virtual int32_t ActiveAudioLayer(AudioDeviceModule::AudioLayer& audio_layer) const = 0;
  virtual int32_t Init() = 0;
  virtual int32_t Terminate() = 0;
  virtual bool Initialized() const = 0;
  // The result is signed and so has room for -1, while the device setters take an unsigned index.
  virtual int16_t PlayoutDevices() = 0;
  virtual int16_t RecordingDevices() = 0;
  virtual int32_t SetPlayoutDevice(uint16_t index) = 0;
  virtual int32_t SetRecordingDevice(uint16_t index) = 0;
  // Two separate results: the return value says whether the query worked, `available` holds the
  // answer. Check the code before reading the flag.
  virtual int32_t PlayoutIsAvailable(bool& available) = 0;
  virtual int32_t InitPlayout() = 0;
  virtual bool PlayoutIsInitialized() const = 0;
  virtual int32_t RecordingIsAvailable(bool& available) = 0;
  virtual int32_t InitRecording() = 0;
  virtual bool RecordingIsInitialized() const = 0;
  virtual int32_t StartPlayout() = 0;
  virtual int32_t StopPlayout() = 0;
  virtual bool Playing() const = 0;
  virtual int32_t StartRecording() = 0;
  virtual int32_t StopRecording() = 0;
  virtual bool Recording() const = 0;
  virtual int32_t InitSpeaker() = 0;
  virtual bool SpeakerIsInitialized() const = 0;
  virtual int32_t InitMicrophone() = 0;
  virtual bool MicrophoneIsInitialized() const = 0;
  virtual int32_t SpeakerMuteIsAvailable(bool& available) = 0;
  virtual int32_t SetSpeakerMute(bool enable) = 0;
  virtual int32_t SpeakerMute(bool& enabled) const = 0;
  virtual int32_t MicrophoneMuteIsAvailable(bool& available) = 0;
  virtual int32_t SetMicrophoneMute(bool enable) = 0;
  virtual int32_t MicrophoneMute(bool& enabled) const = 0;
  virtual int32_t StereoPlayoutIsAvailable(bool& available) = 0;
  virtual int32_t SetStereoPlayout(bool enable) = 0;
  virtual int32_t StereoPlayout(bool& enabled) const = 0;
  virtual int32_t StereoRecordingIsAvailable(bool& available) = 0;
  virtual int32_t SetStereoRecording(bool enable) = 0;
  virtual int32_t StereoRecording(bool& enabled) const = 0;
  virtual int32_t PlayoutDelay(uint16_t& delay_ms) const = 0;
  // This query and the two below are optional: a backend that does not override them reports -1.
  virtual int32_t GetPlayoutUnderrunCount() const { return -1; }
  // The default leaves `params` untouched, so a caller must not use it after -1.
  virtual int GetPlayoutAudioParameters(AudioParameters* params) const { return -1; }
  virtual int GetRecordAudioParameters(AudioParameters* params) const { return -1; }
  virtual void AttachAudioBuffer(AudioDeviceBuffer* audio_buffer) = 0;
};

}  // namespace webrtc
