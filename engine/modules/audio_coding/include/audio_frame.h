#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace webrtc {

// 10 ms of 16-bit interleaved audio with its RTP time stamp and what produced it.
class AudioFrame {
 public:
  static constexpr size_t kMaxDataSizeSamples = 7680;  // 10 ms of 8 channels at 96 kHz
  enum SpeechType { kNormalSpeech, kPLC, kCNG, kPLCCNG, kUndefined };
  enum VADActivity { kVadActive, kVadPassive, kVadUnknown };

  int16_t* mutable_data() { return data_.data(); }
  const int16_t* data() const { return data_.data(); }
  size_t samples() const { return samples_per_channel_ * num_channels_; }
  void Mute() { std::fill(data_.begin(), data_.begin() + samples(), int16_t(0)); }
  bool IsSilent() const {
    return std::all_of(data_.begin(), data_.begin() + samples(), [](int16_t s) { return s == 0; });
  }

  uint32_t timestamp_ = 0;
  int64_t elapsed_time_ms_ = -1;
  int64_t ntp_time_ms_ = -1;
  size_t samples_per_channel_ = 0;
  int sample_rate_hz_ = 0;
  size_t num_channels_ = 1;
  SpeechType speech_type_ = kUndefined;
  VADActivity vad_activity_ = kVadUnknown;

 private:
  std::array<int16_t, kMaxDataSizeSamples> data_{};
};

}  // namespace webrtc
