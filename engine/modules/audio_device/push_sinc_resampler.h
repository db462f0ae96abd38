#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc::pcm {

// Resamples one channel in fixed blocks: every call takes `source_frames` samples and gives
// `destination_frames`, with a windowed-sinc kernel (Blackman, 16 zero crossings each side at the
// lower of the two rates) and the history it needs kept between calls. The output lags the input
// by about one kernel half-width. Single-threaded.
class PushSincResampler {
 public:
  PushSincResampler(size_t source_frames, size_t destination_frames);

  // Returns the number of samples written (destination_frames, or 0 when `source_length` or
  // `destination_capacity` is too small).
  size_t Resample(const int16_t* source, size_t source_length, int16_t* destination,
                  size_t destination_capacity);

 private:
  double Kernel(double d) const;

  const size_t source_frames_;
  const size_t destination_frames_;
  const double ratio_;   // input samples per output sample
  const double cutoff_;  // of the input's Nyquist frequency
  const int half_width_;
  std::vector<float> buffer_;  // history then the current block
  double position_ = 0;        // of the next output, within the current block
};

}  // namespace webrtc::pcm
