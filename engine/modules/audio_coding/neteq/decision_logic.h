#pragma once

#include <cstdint>

namespace webrtc {

// kPreemptiveExpand: 10 ms of silence before the next packet, so that the buffer grows.
enum class NetEqOperation { kNormal, kMerge, kExpand, kAccelerate, kFastAccelerate, kPreemptiveExpand, kUndefined };

// Chooses what the next 10 ms come from. Pure: the caller passes the buffer state.
class DecisionLogic {
 public:
  struct State {
    bool next_packet_available = false;  // the packet that continues the audio is here
    bool later_packet_available = false; // a packet after a gap is here
    int buffer_level_ms = 0;             // filtered: packets waiting plus decoded audio
    int target_level_ms = 0;
    bool last_was_expand = false;
    int expanded_past_next_ms = 0;       // how far concealment has reached into the gap, >= 0 when it covers it
    bool fast_accelerate = false;        // may remove several pitch periods when far above the target
    int minimum_delay_ms = 0;            // a floor set from outside (lip sync)
    bool last_output_quiet = false;      // the audio just played was silence
  };
  static NetEqOperation GetDecision(const State& s);
};

}  // namespace webrtc
