#pragma once

#include <cstdint>

namespace webrtc {

// Estimates the network jitter of a video stream from the frame-to-frame delay variation
// (arrival spacing minus send spacing), as a running mean and variance; the jitter delay is
// the variation's noise, three standard deviations of it, never negative. Single-threaded.
class VCMJitterEstimator {
 public:
  // `frame_delay_ms`: (arrival difference) - (RTP timestamp difference / 90) between
  // consecutive complete frames.
  void UpdateEstimate(int64_t frame_delay_ms);
  void Reset();
  // ms
  int GetJitterEstimate() const;

 private:
  double avg_ = 0;
  double var_ = 0;
  int samples_ = 0;
};

}  // namespace webrtc
