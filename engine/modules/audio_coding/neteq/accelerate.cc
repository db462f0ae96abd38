#include "engine/modules/audio_coding/neteq/accelerate.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/audio_coding/neteq/expand.h"

namespace webrtc {

void CrossFade(const int16_t* tail, int16_t* next, size_t frames, size_t channels) {
  for (size_t f = 0; f < frames; ++f) {
    double w = double(f + 1) / double(frames + 1);
    for (size_t c = 0; c < channels; ++c) {
      size_t i = f * channels + c;
      next[i] = int16_t(std::lround(tail[i] * (1 - w) + next[i] * w));
    }
  }
}

size_t Accelerate::Process(int rate, size_t channels, std::vector<int16_t>* audio) {
  size_t frames = audio->size() / channels;
  size_t need = size_t(rate) * 30 / 1000;
  if (frames < need) return 0;
  // Pitch of the first 30 ms: the lag search looks back from its end.
  size_t lag = EstimatePitchLag(audio->data(), need, rate, channels);
  if (lag == 0 || 2 * lag > frames) return 0;
  // [0, lag) fades into [lag, 2 lag); the first period is then dropped.
  int16_t* a = audio->data();
  std::vector<int16_t> first(a, a + lag * channels);
  CrossFade(first.data(), a + lag * channels, lag, channels);
  audio->erase(audio->begin(), audio->begin() + std::ptrdiff_t(lag * channels));
  return lag;
}

}  // namespace webrtc
