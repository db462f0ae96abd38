#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// Time compression: removes one pitch period from the start of `audio` (at least 30 ms of it),
// cross-fading the two periods it joins, so the speech plays faster without a click. Returns the
// frames removed (0 when the audio is too short).
class Accelerate {
 public:
  static size_t Process(int sample_rate_hz, size_t channels, std::vector<int16_t>* audio);
};

// Cross-fades the start of `next` from `tail` (same length, interleaved) into `next`.
void CrossFade(const int16_t* tail, int16_t* next, size_t frames, size_t channels);

}  // namespace webrtc
