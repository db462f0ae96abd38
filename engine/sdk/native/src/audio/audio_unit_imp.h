/*
 * Defines the common interface through which either kind of audio unit is set up, started, stopped
 * and rendered, along with the states they report and the few fields they share.
 */
#pragma once

#include <cstdint>

#include "engine/sdk/native/src/audio/voice_processing_audio_unit_observer.h"
#include "platform/media/audio_toolbox.h"

namespace webrtc {

// One capture or one playout unit of the audio device. Created, driven and destroyed on the
// device's task queue; Render runs on the I/O thread.
class AudioUnitImp {
 public:
  enum Type : int32_t { kAudioInput = 0, kAudioOutput = 1 };
  enum State : int32_t {
    kInitRequired = 0,
    kUninitialized = 1,
    kInitialized = 2,
    kStarted = 3,
  };
  // Samples are 16-bit, so a mono frame takes 2 bytes and a stereo frame 4.
  static constexpr int kBytesPerSample = 2;

  explicit AudioUnitImp(VoiceProcessingAudioUnitObserver* observer) : observer_(observer) {}
  virtual ~AudioUnitImp() = default;

  virtual bool Init(int32_t type) = 0;
  virtual int32_t GetState() const = 0;
  virtual bool Initialize(double sample_rate) = 0;
  virtual bool ForceStart() = 0;
  virtual bool Setup() = 0;
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  virtual bool Uninitialize() = 0;
  virtual platform::media::AudioStreamBasicDescription GetFormat(double sample_rate) const = 0;
  virtual platform::media::OSStatus Render(platform::media::AudioUnitRenderActionFlags* flags,
                                           const platform::media::AudioTimeStamp* time_stamp,
                                           uint32_t output_bus_number, uint32_t num_frames,
                                           platform::media::AudioBufferList* io_data) = 0;

 protected:
  // Not owned: the observer has to outlive the unit, since callbacks go through this pointer
  // without a check.
  VoiceProcessingAudioUnitObserver* const observer_;
  // Becomes true when ForceStart first succeeds, and tells later ForceStart calls to stop the unit
  // before setting it up again.
  bool forced_start_ = false;
  double sample_rate_ = 48000.0;
};

}  // namespace webrtc
