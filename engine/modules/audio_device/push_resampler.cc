/*
 * Converts interleaved blocks by splitting them into channels, running each through its own
 * PushSincResampler and interleaving the results again. InitializeIfNeeded must succeed before
 * Resample gives any output, and it fixes the block sizes that later calls work with.
 */
#include "engine/modules/audio_device/push_resampler.h"

#include <algorithm>
#include <cstring>

namespace webrtc::pcm {

bool PushResampler::InitializeIfNeeded(int src_sample_rate_hz, int dst_sample_rate_hz, size_t num_channels,
                                       size_t src_samples, size_t dst_samples) {
  // Rebuilding would discard the sample history inside the resamplers and break the signal between
  // blocks, so an unchanged format returns early.
  if (src_sample_rate_hz == src_sample_rate_hz_ && dst_sample_rate_hz == dst_sample_rate_hz_ &&
      num_channels == num_channels_ && src_samples == nums_frame_src_ && dst_samples == nums_frame_dst_) {
    return true;
  }
  if ((num_channels != 1 && num_channels != 2) || src_sample_rate_hz <= 0 || dst_sample_rate_hz <= 0) return false;
  src_sample_rate_hz_ = src_sample_rate_hz;
  dst_sample_rate_hz_ = dst_sample_rate_hz;
  num_channels_ = num_channels;
  nums_frame_src_ = src_samples;
  nums_frame_dst_ = dst_samples;
  channel_resamplers_.clear();
  channel_resamplers_.resize(num_channels);
  for (auto& c : channel_resamplers_) {
    // The conversion ratio comes from these frame counts, not from the rates, so both counts must
    // span the same time. For 44100 to 48000 Hz in stereo, 882 and 960 samples become 441 and 960
    // / 2 = 480 per channel.
    c.resampler = std::make_unique<PushSincResampler>(src_samples / num_channels, dst_samples / num_channels);
    c.source.resize(src_samples / num_channels);
    c.destination.resize(dst_samples / num_channels);
  }
  return true;
}

size_t PushResampler::Resample(const int16_t* src, size_t src_length, int16_t* dst, size_t dst_capacity) {
  if (num_channels_ == 0) return 0;
  // Equal rates bypass the resamplers: the configured block size is not checked, and a short
  // destination gets as much as fits. memcpy requires that the two buffers do not overlap.
  if (src_sample_rate_hz_ == dst_sample_rate_hz_) {
    size_t n = std::min(src_length, dst_capacity);
    std::memcpy(dst, src, n * sizeof(int16_t));
    return n;
  }
  // A longer source is accepted, but only the first nums_frame_src_ samples are used.
  if (src_length < nums_frame_src_ || dst_capacity < nums_frame_dst_) return 0;
  const size_t in_frames = nums_frame_src_ / num_channels_;
  const size_t out_frames = nums_frame_dst_ / num_channels_;
  for (size_t ch = 0; ch < num_channels_; ++ch) {
    auto& c = channel_resamplers_[ch];
    for (size_t i = 0; i < in_frames; ++i) c.source[i] = src[i * num_channels_ + ch];
    if (c.resampler->Resample(c.source.data(), in_frames, c.destination.data(), out_frames) != out_frames) return 0;
  }
  // Written after every channel has succeeded, so a failure above leaves `dst` untouched.
  for (size_t i = 0; i < out_frames; ++i) {
    for (size_t ch = 0; ch < num_channels_; ++ch) dst[i * num_channels_ + ch] = channel_resamplers_[ch].destination[i];
  }
  return out_frames * num_channels_;
}

}  // namespace webrtc::pcm
