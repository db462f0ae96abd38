#pragma once

#include <cstdint>

// The outcome of one last-mile probe run, passed by value.
struct LastmileResult {
  uint32_t uplink_lossrate = 0;  // percent
  uint32_t uplink_bwe = 0;       // kbps
  uint32_t uplink_jitter = 0;    // ms
  uint32_t downlink_lossrate = 0;
  uint32_t downlink_bwe = 0;
  uint32_t downlink_jitter = 0;
  uint32_t rtt = 0;      // ms
  uint32_t quality = 0;  // 1 best .. 5 worst
  uint32_t state = 0;    // 1: the probe ran to its end
};

using LastmileResultCallback = void (*)(void* user, LastmileResult result);
