/*
 * Moves 16-bit interleaved blocks between device code and a registered AudioTransport. Capture
 * stores a block with SetRecordedBuffer, sets the delays, then calls DeliverRecordedData; playout
 * calls RequestPlayoutData to fill the internal block, then GetPlayoutData to copy it out. Both
 * directions call the transport with the same lock held.
 */
#include "engine/modules/audio_device/audio_device_buffer.h"

#include <algorithm>

namespace webrtc {

// Waits for a transport call in progress, so the previous transport gets no further calls once
// this returns. The mutex is not recursive: a transport must not register from inside its own
// callback.
int32_t AudioDeviceBuffer::RegisterAudioCallback(AudioTransport* audio_callback) {
  std::lock_guard<std::mutex> lock(lock_);
  audio_transport_ = audio_callback;
  return 0;
}

void AudioDeviceBuffer::SetVQEData(int play_delay_ms, int rec_delay_ms) {
  play_delay_ms_.store(play_delay_ms);
  rec_delay_ms_.store(rec_delay_ms);
}

int32_t AudioDeviceBuffer::SetRecordedBuffer(const int16_t* audio_buffer, size_t samples_per_channel) {
  size_t channels = std::max<size_t>(1, rec_channels_.load());
  rec_buffer_.assign(audio_buffer, audio_buffer + samples_per_channel * channels);
  return 0;
}

// A block counts in recorded_blocks_ only when a transport was there to take it; without one, or
// with an empty block, the result is 0.
int32_t AudioDeviceBuffer::DeliverRecordedData() {
  size_t channels = std::max<size_t>(1, rec_channels_.load());
  size_t frames = rec_buffer_.size() / channels;
  std::lock_guard<std::mutex> lock(lock_);
  if (!audio_transport_ || frames == 0) return 0;
  uint32_t new_mic_level = 0;
  int32_t r = audio_transport_->RecordedDataIsAvailable(
      rec_buffer_.data(), frames, 2 * channels, channels, rec_sample_rate_.load(),
      uint32_t(play_delay_ms_.load() + rec_delay_ms_.load()), 0, 0, false, new_mic_level);
  ++recorded_blocks_;
  return r;
}

int32_t AudioDeviceBuffer::RequestPlayoutData(size_t samples_per_channel) {
  size_t channels = std::max<size_t>(1, play_channels_.load());
  // Zeroed before the call, so a missing transport plays silence. 480 stereo frames give 960
  // values.
  play_buffer_.assign(samples_per_channel * channels, 0);
  size_t got = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (audio_transport_) {
      int64_t elapsed = 0, ntp = 0;
      if (audio_transport_->NeedMorePlayData(samples_per_channel, 2 * channels, channels,
                                             play_sample_rate_.load(), play_buffer_.data(), got,
                                             &elapsed, &ntp) != 0) {
        got = 0;
        std::fill(play_buffer_.begin(), play_buffer_.end(), 0);
      }
    }
  }
  ++played_blocks_;
  // A transport that gives less leaves silence behind what it gave: the block is always whole.
  return int32_t(samples_per_channel);
}

// Copies the whole block, so the destination needs room for the last requested frames times the
// channels.
int32_t AudioDeviceBuffer::GetPlayoutData(int16_t* audio_buffer) {
  std::copy(play_buffer_.begin(), play_buffer_.end(), audio_buffer);
  size_t channels = std::max<size_t>(1, play_channels_.load());
  return int32_t(play_buffer_.size() / channels);
}

}  // namespace webrtc
