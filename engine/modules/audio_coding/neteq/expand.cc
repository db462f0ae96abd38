/*
 * Fills missing audio by looping the last pitch period of the played signal. AddHistory keeps the
 * recent output, the first Process of a loss finds the period in it, and later calls carry on from
 * the saved phase and gain until the sound has faded out. After Reset, the next Process searches
 * again.
 */
#include "engine/modules/audio_coding/neteq/expand.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

size_t EstimatePitchLag(const int16_t* x, size_t len_frames, int rate, size_t ch) {
  size_t min_lag = size_t(rate / 400), max_lag = size_t(rate * 15 / 1000);
  size_t win = size_t(rate / 100);  // 10 ms
  // At 48 kHz the search needs 720 + 480 frames (25 ms), or `i - lag` could fall before the start.
  // Shorter input gets half its length, kept between 1 and max_lag.
  if (len_frames < max_lag + win) return std::max<size_t>(1, std::min(len_frames / 2, max_lag));
  const size_t end = len_frames;
  // Downsampled search: every other sample is enough for voice pitch.
  double best = -1e300;
  size_t best_lag = max_lag;
  for (size_t lag = min_lag; lag <= max_lag; ++lag) {
    double num = 0, e1 = 0, e2 = 0;
    for (size_t i = end - win; i < end; i += 2) {
      // Only the first channel is compared; its lag serves them all.
      double a = x[i * ch], b = x[(i - lag) * ch];
      num += a * b;
      e1 += a * a;
      e2 += b * b;
    }
    double c = (e1 > 0 && e2 > 0) ? num / std::sqrt(e1 * e2) : 0;
    // The margin lets the shortest of equal lags win, so a multiple of the period does not replace
    // it. Silence scores 0 throughout and gives min_lag.
    if (c > best + 1e-9) {
      best = c;
      best_lag = lag;
    }
  }
  return best_lag;
}

Expand::Expand(int sample_rate_hz, size_t channels) : sample_rate_hz_(sample_rate_hz), channels_(std::max<size_t>(1, channels)) {}

void Expand::AddHistory(const int16_t* samples, size_t count) {
  history_.insert(history_.end(), samples, samples + count);
  // Counted over all channels, 2880 samples for 48 kHz mono, and in whole frames so that the
  // channels stay aligned.
  size_t keep = size_t(sample_rate_hz_) * 60 / 1000 * channels_;
  if (history_.size() > keep) history_.erase(history_.begin(), history_.end() - keep);
}

size_t Expand::FindPitchLag() const {
  return EstimatePitchLag(history_.data(), history_.size() / channels_, sample_rate_hz_, channels_);
}

void Expand::Process(size_t frames, std::vector<int16_t>* out) {
  if (expanded_ms_ == 0) {
    lag_ = FindPitchLag();
    phase_ = 0;
    gain_ = 1.0;
  }
  size_t hist_frames = history_.size() / channels_;
  int ms = int(frames * 1000 / size_t(sample_rate_hz_));
  if (hist_frames == 0 || lag_ == 0 || expanded_ms_ >= kMuteAfterMs) {
    out->insert(out->end(), frames * channels_, 0);
    expanded_ms_ += ms;
    return;
  }
  // Keeps `base` from wrapping below zero.
  lag_ = std::min(lag_, hist_frames);
  // Fade linearly to nothing between kFadeStartMs and kMuteAfterMs.
  double start_gain = gain_;
  double end_ms = expanded_ms_ + ms;
  // With 20 ms already concealed, a 10 ms call fades from 1 to 1 - 10/230 = 0.957; at 250 ms the
  // gain reaches 0.
  double end_gain = end_ms <= kFadeStartMs ? 1.0
                    : std::max(0.0, 1.0 - (end_ms - kFadeStartMs) / double(kMuteAfterMs - kFadeStartMs));
  const size_t base = hist_frames - lag_;
  std::vector<int16_t> produced;
  produced.reserve(frames * channels_);
  for (size_t f = 0; f < frames; ++f) {
    double g = start_gain + (end_gain - start_gain) * double(f) / double(frames);
    size_t src = base + (phase_ % lag_);
    for (size_t c = 0; c < channels_; ++c) {
      produced.push_back(int16_t(std::lround(history_[src * channels_ + c] * g)));
    }
    // Not reset between calls, so the next block continues the waveform where this one stops.
    ++phase_;
  }
  gain_ = end_gain;
  expanded_ms_ += ms;
  out->insert(out->end(), produced.begin(), produced.end());
}

}  // namespace webrtc
