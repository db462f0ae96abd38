/*
 * Interpolates each output sample as a weighted sum of the input samples around its position. The
 * buffer holds the tail of earlier input followed by the new block, and outputs are placed a fixed
 * delay back so that the kernel finds the samples to its right. Each call ends by saving the tail
 * for the next one.
 */
#include "engine/modules/audio_device/push_sinc_resampler.h"

#include <algorithm>
#include <cmath>

namespace webrtc::pcm {
namespace {
constexpr int kZeroCrossings = 16;
}

// For 480 to 441 frames the cutoff is 0.91875 and the half-width ceil(16 / 0.91875) = 18. When
// upsampling, the cutoff stays 1 and the half-width 16.
PushSincResampler::PushSincResampler(size_t source_frames, size_t destination_frames)
    : source_frames_(source_frames),
      destination_frames_(destination_frames),
      ratio_(destination_frames ? double(source_frames) / double(destination_frames) : 1.0),
      cutoff_(std::min(1.0, destination_frames ? double(destination_frames) / double(source_frames) : 1.0)),
      half_width_(int(std::ceil(kZeroCrossings / std::max(cutoff_, 1e-3)))) {
  // Zeroed history makes the stream start from silence.
  buffer_.assign(size_t(2 * half_width_ + 2), 0.0f);
}

double PushSincResampler::Kernel(double d) const {
  double u = d / half_width_;
  if (u <= -1.0 || u >= 1.0) return 0.0;
  // Blackman window: 1 at the centre, falling to 0 at both ends.
  double window = 0.42 + 0.5 * std::cos(M_PI * u) + 0.08 * std::cos(2 * M_PI * u);
  double x = cutoff_ * d;
  // The limit of sin(x)/x at 0 is 1; computing it directly would divide by zero.
  double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
  return cutoff_ * sinc * window;
}

size_t PushSincResampler::Resample(const int16_t* source, size_t source_length, int16_t* destination,
                                   size_t destination_capacity) {
  if (source_length < source_frames_ || destination_capacity < destination_frames_) return 0;
  const size_t history = size_t(2 * half_width_ + 2);
  buffer_.resize(history + source_frames_);
  for (size_t i = 0; i < source_frames_; ++i) buffer_[history + i] = float(source[i]);
  // Output n sits at input time `history + position_ + n * ratio_ - delay` in the buffer.
  const double delay = half_width_ + 1;
  const long last = long(buffer_.size()) - 1;
  for (size_t n = 0; n < destination_frames_; ++n) {
    double x = double(history) + position_ + double(n) * ratio_ - delay;
    long centre = long(std::floor(x));
    double sum = 0;
    // Covers the 2 * half_width_ samples around x, for example 32 when the half-width is 16.
    for (long k = centre - half_width_ + 1; k <= centre + half_width_; ++k) {
      long idx = std::clamp(k, 0L, last);
      sum += buffer_[size_t(idx)] * Kernel(x - double(k));
    }
    // Clamped before the conversion, since the kernel can overshoot the 16-bit range.
    destination[n] = int16_t(std::lround(std::clamp(sum, -32768.0, 32767.0)));
  }
  // Keep the tail as the next block's history; carry the fractional drift.
  position_ += double(destination_frames_) * ratio_ - double(source_frames_);
  // The drift is only rounding error, because the ratio is the quotient of the two frame counts;
  // the clamp bounds it.
  position_ = std::clamp(position_, -double(half_width_), double(half_width_));
  std::copy(buffer_.end() - long(history), buffer_.end(), buffer_.begin());
  buffer_.resize(history);
  return destination_frames_;
}

}  // namespace webrtc::pcm
