/*
 * Smooths the return from concealment to decoded audio over at most 5 ms. Process must run before
 * the Expand object is reset, since it continues that run's phase and gain.
 */
#include "engine/modules/audio_coding/neteq/merge.h"

#include <algorithm>

#include "engine/modules/audio_coding/neteq/accelerate.h"

namespace webrtc {

void Merge::Process(Expand& expand, int rate, size_t channels, std::vector<int16_t>* decoded) {
  size_t frames = std::min(decoded->size() / channels, size_t(rate) * kOverlapMs / 1000);
  if (frames == 0) return;
  std::vector<int16_t> tail;
  expand.Process(frames, &tail);
  CrossFade(tail.data(), decoded->data(), frames, channels);
}

}  // namespace webrtc
