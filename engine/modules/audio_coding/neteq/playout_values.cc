/*
 * Keeps each value in a function-local static, initialised once on first use even with concurrent
 * callers.
 */
#include "engine/modules/audio_coding/neteq/playout_values.h"

namespace webrtc {

std::atomic<int64_t>& AudioPlayoutPtsMs() {
  static std::atomic<int64_t> value{0};
  return value;
}

std::atomic<bool>& FirstVideoFrameFlag() {
  static std::atomic<bool> value{false};
  return value;
}

}  // namespace webrtc
