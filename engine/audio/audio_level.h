#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace webrtc {

// RFC 6464 level of a block: -dBov of its RMS, 0 (loudest) to 127 (silence).
uint8_t ComputeRfc6464Level(const int16_t* samples, size_t count);

// The level the statistics report: the peak of recent blocks on 0..32767, updated every 10
// blocks, plus the running energy and duration for the standard audio-level statistics.
// Thread-safe.
class AudioLevel {
 public:
  void ComputeLevel(const int16_t* samples, size_t count, double duration_s);
  int LevelFullRange() const;
  double TotalEnergy() const;
  double TotalDuration() const;

 private:
  mutable std::mutex mutex_;
  int16_t abs_max_ = 0;
  int count_ = 0;
  int current_level_full_range_ = 0;
  double total_energy_ = 0;
  double total_duration_ = 0;
};

}  // namespace webrtc
