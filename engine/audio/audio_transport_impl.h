#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/audio_send_stream.h"
#include "engine/modules/audio_device/include/audio_device.h"
#include "engine/modules/audio_mixer/audio_mixer.h"

namespace webrtc {

// The engine's side of the audio device: captured blocks go to every send stream, playout comes
// from the mixer of the receive streams (and is the echo reference of the send streams). Called on
// the device's I/O threads; streams are added and removed from any thread.
class AudioTransportImpl : public AudioTransport {
 public:
  explicit AudioTransportImpl(std::shared_ptr<AudioMixer> mixer) : mixer_(std::move(mixer)) {}

  void AddSendStream(std::shared_ptr<AudioSendStream> stream);
  void RemoveSendStream(const AudioSendStream* stream);

  int32_t RecordedDataIsAvailable(const void* audio_samples, size_t samples_per_channel, size_t bytes_per_sample,
                                  size_t channels, uint32_t samples_per_sec, uint32_t total_delay_ms,
                                  int32_t clock_drift, uint32_t current_mic_level, bool key_pressed,
                                  uint32_t& new_mic_level) override;
  int32_t NeedMorePlayData(size_t samples_per_channel, size_t bytes_per_sample, size_t channels,
                           uint32_t samples_per_sec, void* audio_samples, size_t& samples_out,
                           int64_t* elapsed_time_ms, int64_t* ntp_time_ms) override;

 private:
  std::vector<std::shared_ptr<AudioSendStream>> SendStreams() const;

  const std::shared_ptr<AudioMixer> mixer_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<AudioSendStream>> send_streams_;
  AudioFrame capture_frame_;  // capture thread
  AudioFrame playout_frame_;  // playout thread
};

}  // namespace webrtc
