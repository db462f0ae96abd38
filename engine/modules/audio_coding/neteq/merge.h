#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/modules/audio_coding/neteq/expand.h"

namespace webrtc {

// Joins new decoded audio to concealment: continues the concealment for a short overlap and
// cross-fades it into the decoded signal, so the end of a loss does not click.
class Merge {
 public:
  static constexpr int kOverlapMs = 5;
  // `decoded` is changed in place.
  static void Process(Expand& expand, int sample_rate_hz, size_t channels, std::vector<int16_t>* decoded);
};

}  // namespace webrtc
