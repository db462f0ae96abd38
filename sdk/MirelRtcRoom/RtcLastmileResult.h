#pragma once

#include <cstdint>

// One direction of a last-mile probe: loss in percent, jitter in ms, bandwidth in kbit/s.
struct RtcLastmileOneWayResult {
  uint64_t lossRate = 0;
  uint64_t jitter = 0;
  uint64_t bandwidth = 0;
};

// A last-mile probe result: state 1 the probe ran to its end, 3 the server lookup failed; rtt in
// ms; quality 1 best to 5 worst.
struct RtcLastmileResult {
  uint64_t state = 0;
  uint64_t rtt = 0;
  uint64_t quality = 0;
  RtcLastmileOneWayResult uplinkReport;
  RtcLastmileOneWayResult downlinkReport;
};
