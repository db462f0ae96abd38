#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// Concealment of missing audio: repeats the last pitch period of what was played, fading it out
// over consecutive calls; mutes after kMuteAfterMs. Mono or interleaved with one shared lag.
class Expand {
 public:
  static constexpr int kFadeStartMs = 20;
  static constexpr int kMuteAfterMs = 250;

  Expand(int sample_rate_hz, size_t channels);
  // Keeps the most recent played audio (any length).
  void AddHistory(const int16_t* samples, size_t count);
  // Appends `frames` frames of concealment to `out`.
  void Process(size_t frames, std::vector<int16_t>* out);
  void Reset() { expanded_ms_ = 0; phase_ = 0; }
  int expanded_ms() const { return expanded_ms_; }

 private:
  size_t FindPitchLag() const;

  const int sample_rate_hz_;
  const size_t channels_;
  std::vector<int16_t> history_;  // interleaved, last 60 ms
  size_t lag_ = 0;                // frames
  size_t phase_ = 0;
  int expanded_ms_ = 0;
  double gain_ = 1.0;
};

// The pitch period (in frames) of the end of `x` (mono) by autocorrelation over 2.5..15 ms.
size_t EstimatePitchLag(const int16_t* x, size_t len, int sample_rate_hz, size_t channels);

}  // namespace webrtc
