#pragma once

#include <cstdint>

// Steers the JPEG quality factor from the measured output rate: a window of at least a second
// of output is measured, and the quality moves at most once a second towards the target.
// Single-threaded (the encoder's queue); times in monotonic ms.
class JPEGBitRateTracker {
 public:
  static constexpr float kInitialQuality = 0.13f;
  static constexpr float kMinQuality = 0.08f;
  static constexpr float kMaxQuality = 0.6f;

  // One JPEG of `length` bytes produced at `now_ms`, with the bit rate aimed at.
  void OnFrame(uint64_t now_ms, uint32_t length, uint32_t target_bps);

  float quality() const { return quality_; }
  uint32_t bps() const { return bps_; }

 private:
  uint64_t timestamp_ = 0;  // start of the open window, 0 when none is open
  uint64_t update_ = 0;     // last quality change
  uint32_t size_ = 0;       // bytes in the open window
  uint32_t bps_ = 0;        // rate of the last closed window
  float quality_ = kInitialQuality;
};
