#pragma once

#include <cstddef>
#include <cstdint>

namespace webrtc {

// What the audio device hands captured 10 ms blocks to and asks for 10 ms playout blocks. Called
// on the device's I/O threads; must not block.
class AudioTransport {
 public:
  virtual ~AudioTransport() = default;
  virtual int32_t RecordedDataIsAvailable(const void* audio_samples, size_t samples_per_channel,
                                          size_t bytes_per_sample, size_t channels,
                                          uint32_t samples_per_sec, uint32_t total_delay_ms,
                                          int32_t clock_drift, uint32_t current_mic_level,
                                          bool key_pressed, uint32_t& new_mic_level) = 0;
  // Fills `samples_per_channel` frames; `samples_out` is what it wrote (per channel).
  virtual int32_t NeedMorePlayData(size_t samples_per_channel, size_t bytes_per_sample,
                                   size_t channels, uint32_t samples_per_sec, void* audio_samples,
                                   size_t& samples_out, int64_t* elapsed_time_ms,
                                   int64_t* ntp_time_ms) = 0;
};

// The engine's handle on the platform audio device: 0 success, -1 failure unless stated.
class AudioDeviceModule {
 public:
  enum AudioLayer { kPlatformDefaultAudio = 0, kDummyAudio = 6 };

  virtual ~AudioDeviceModule() = default;

  virtual int32_t ActiveAudioLayer(AudioLayer* audio_layer) const = 0;
  virtual int32_t RegisterAudioCallback(AudioTransport* audio_callback) = 0;

  virtual int32_t Init() = 0;
  virtual int32_t Terminate() = 0;
  virtual bool Initialized() const = 0;

  virtual int32_t PlayoutIsAvailable(bool* available) = 0;
  virtual int32_t InitPlayout() = 0;
  virtual bool PlayoutIsInitialized() const = 0;
  virtual int32_t RecordingIsAvailable(bool* available) = 0;
  virtual int32_t InitRecording() = 0;
  virtual bool RecordingIsInitialized() const = 0;

  virtual int32_t StartPlayout() = 0;
  virtual int32_t StopPlayout() = 0;
  virtual bool Playing() const = 0;
  virtual int32_t StartRecording() = 0;
  virtual int32_t StopRecording() = 0;
  virtual bool Recording() const = 0;

  virtual int32_t StereoPlayoutIsAvailable(bool* available) const = 0;
  virtual int32_t SetStereoPlayout(bool enable) = 0;
  virtual int32_t StereoPlayout(bool* enabled) const = 0;
  virtual int32_t StereoRecordingIsAvailable(bool* available) const = 0;
  virtual int32_t SetStereoRecording(bool enable) = 0;
  virtual int32_t StereoRecording(bool* enabled) const = 0;
  virtual int32_t PlayoutDelay(uint16_t* delay_ms) const = 0;
};

}  // namespace webrtc
