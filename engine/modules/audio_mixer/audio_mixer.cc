/*
 * Keeps a list of distinct sources behind one mutex and, on request, sums one 10 ms block from
 * them. Mix pulls each source in turn into the shared scratch frame, adapts its channel count and
 * adds it to a 32-bit accumulator, so clipping happens once at the end. The lock is held during
 * those pulls, so a source must not call back into the mixer from them.
 */
#include "engine/modules/audio_mixer/audio_mixer.h"

#include <algorithm>

namespace webrtc {

bool AudioMixer::AddSource(std::shared_ptr<Source> source) {
  if (!source) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return false;
  sources_.push_back(std::move(source));
  return true;
}

void AudioMixer::RemoveSource(const Source* source) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(sources_, [source](const auto& s) { return s.get() == source; });
}

size_t AudioMixer::NumSources() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sources_.size();
}

void AudioMixer::Mix(int sample_rate_hz, size_t channels, AudioFrame* out) {
  channels = std::clamp<size_t>(channels, 1, 2);
  // Frames per channel in 10 ms: 48000 gives 480.
  const size_t frames = size_t(sample_rate_hz / 100);
  const size_t n = std::min(frames * channels, AudioFrame::kMaxDataSizeSamples);
  std::vector<int32_t> sum(n, 0);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& source : sources_) {
    if (source->GetAudioFrameWithInfo(sample_rate_hz, &scratch_) != Source::AudioFrameInfo::kNormal) continue;
    const size_t src_ch = scratch_.num_channels_;
    const size_t src_frames = std::min(scratch_.samples_per_channel_, frames);
    for (size_t f = 0; f < src_frames; ++f) {
      for (size_t c = 0; c < channels; ++c) {
        // Mono is copied to both outputs; stereo into mono averages the pair, so 100 and 300 give
        // 200.
        int v = src_ch == channels ? scratch_.data()[f * src_ch + c]
                : src_ch == 1      ? scratch_.data()[f]
                                   : (scratch_.data()[f * 2] + scratch_.data()[f * 2 + 1]) / 2;
        sum[f * channels + c] += v;
      }
    }
  }
  // 30000 + 10000 is stored as 32767.
  for (size_t i = 0; i < n; ++i) out->mutable_data()[i] = int16_t(std::clamp(sum[i], -32768, 32767));
  out->sample_rate_hz_ = sample_rate_hz;
  out->num_channels_ = channels;
  out->samples_per_channel_ = n / channels;
  out->speech_type_ = AudioFrame::kNormalSpeech;
}

}  // namespace webrtc
