#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/audio_device/push_sinc_resampler.h"

// Our own, in a namespace of its own: the capture-processing library exports classes of these names.
namespace webrtc::pcm {

// Resamples interleaved 16-bit blocks of a fixed length (any length, not only 10 ms) between two
// rates, one sinc resampler per channel. Single-threaded.
class PushResampler {
 public:
  // Sample counts are of all channels together. Keeps its state when nothing changed; fails,
  // changing nothing, unless there are 1 or 2 channels and both rates are positive.
  bool InitializeIfNeeded(int src_sample_rate_hz, int dst_sample_rate_hz, size_t num_channels, size_t src_samples,
                          size_t dst_samples);
  // Returns the number of samples written (all channels), or 0 on a size mismatch.
  size_t Resample(const int16_t* src, size_t src_length, int16_t* dst, size_t dst_capacity);

 private:
  struct Channel {
    std::unique_ptr<PushSincResampler> resampler;
    std::vector<int16_t> source;
    std::vector<int16_t> destination;
  };

  int src_sample_rate_hz_ = 0;
  int dst_sample_rate_hz_ = 0;
  size_t nums_frame_src_ = 0;
  size_t nums_frame_dst_ = 0;
  size_t num_channels_ = 0;
  std::vector<Channel> channel_resamplers_;
};

}  // namespace webrtc::pcm
