#include "engine/modules/audio_coding/neteq/decision_logic.h"

#include <algorithm>

namespace webrtc {

NetEqOperation DecisionLogic::GetDecision(const State& s) {
  if (!s.next_packet_available) {
    if (!s.later_packet_available) return NetEqOperation::kExpand;
    // A gap: conceal until the concealment reaches the next packet, or sooner when the buffer
    // holds more than it needs (waiting out the gap would only add delay).
    if (s.expanded_past_next_ms >= 0 || s.buffer_level_ms > s.target_level_ms + 40) {
      return s.last_was_expand ? NetEqOperation::kMerge : NetEqOperation::kNormal;
    }
    return NetEqOperation::kExpand;
  }
  if (s.last_was_expand) return NetEqOperation::kMerge;
  // Held back for lip sync: the buffer grows during silence, where waiting cannot be heard.
  if (s.minimum_delay_ms > 0 && s.last_output_quiet && s.buffer_level_ms + 20 < s.minimum_delay_ms) {
    return NetEqOperation::kPreemptiveExpand;
  }
  // Too much audio waiting: play it faster until the level is back near the target.
  int high = s.target_level_ms + std::max(20, s.target_level_ms / 4);
  if (s.fast_accelerate && s.buffer_level_ms > 4 * high) return NetEqOperation::kFastAccelerate;
  if (s.buffer_level_ms > high) return NetEqOperation::kAccelerate;
  return NetEqOperation::kNormal;
}

}  // namespace webrtc
