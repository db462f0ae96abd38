/*
 * Holds one direction's audio format and derives byte counts and durations from it, for 16-bit
 * samples.
 */
#pragma once

#include <cstddef>

namespace webrtc {

// Sample rate, channels and buffer sizes of one direction of the audio device. Plain value.
class AudioParameters {
 public:
  AudioParameters() = default;
  // Integer division: 44100 Hz gives 441 frames per 10 ms, while 11025 Hz gives 110 and drops the
  // remainder.
  AudioParameters(int sample_rate, size_t channels, size_t frames_per_buffer)
      : sample_rate_(sample_rate), channels_(channels), frames_per_buffer_(frames_per_buffer),
        frames_per_10ms_buffer_(size_t(sample_rate / 100)) {}

  // Goes through the constructor so that the derived 10 ms count always follows the new rate.
  void reset(int sample_rate, size_t channels, size_t frames_per_buffer) {
    *this = AudioParameters(sample_rate, channels, frames_per_buffer);
  }
  // Leaves the buffer size at 0, so the byte and millisecond sizes of the buffer are 0 too.
  void reset(int sample_rate, size_t channels) { reset(sample_rate, channels, size_t(0)); }

  int sample_rate() const { return sample_rate_; }
  size_t channels() const { return channels_; }
  size_t frames_per_buffer() const { return frames_per_buffer_; }
  size_t frames_per_10ms_buffer() const { return frames_per_10ms_buffer_; }
  size_t GetBytesPerFrame() const { return channels_ * 2; }
  size_t GetBytesPerBuffer() const { return frames_per_buffer_ * GetBytesPerFrame(); }
  // The buffer size is not part of the check.
  bool is_valid() const { return sample_rate_ > 0 && channels_ > 0; }
  // For example, 256 frames at 48000 Hz last about 5.33 ms.
  double GetBufferSizeInMilliseconds() const {
    return sample_rate_ > 0 ? 1000.0 * double(frames_per_buffer_) / sample_rate_ : 0;
  }

 private:
  int sample_rate_ = 0;
  size_t channels_ = 0;
  size_t frames_per_buffer_ = 0;
  size_t frames_per_10ms_buffer_ = 0;
};

}  // namespace webrtc
