/*
 * Folds each delay variation into a running mean and variance, from which the estimate is read as
 * mean plus three deviations.
 */
#include "engine/modules/video_coding/jitter_estimator.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

void VCMJitterEstimator::UpdateEstimate(int64_t frame_delay_ms) {
  const double d = static_cast<double>(frame_delay_ms);
  // A quick start, then an exponential window of about 30 frames.
  const double alpha = samples_ < 30 ? 1.0 / (samples_ + 1) : 1.0 / 30;
  const double diff = d - avg_;
  avg_ += alpha * diff;
  // Delays 0 then 10: alpha 0.5, mean 5, variance 25, so the estimate is 5 + 3 * 5 = 20.
  var_ = (1 - alpha) * (var_ + alpha * diff * diff);
  ++samples_;
}

void VCMJitterEstimator::Reset() {
  avg_ = 0;
  var_ = 0;
  samples_ = 0;
}

int VCMJitterEstimator::GetJitterEstimate() const {
  if (samples_ < 2) return 0;
  return std::max(0, static_cast<int>(std::lround(std::max(0.0, avg_) + 3 * std::sqrt(var_))));
}

}  // namespace webrtc
