/*
 * Measures blocks of 16-bit samples in two ways: a stateless RMS level in negative decibels, and a
 * running peak, energy and duration kept for the statistics. ComputeLevel scans the block before
 * it takes the mutex, so the getters wait only for the short update.
 */
#include "engine/audio/audio_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace webrtc {

uint8_t ComputeRfc6464Level(const int16_t* samples, size_t count) {
  if (count == 0) return 127;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
  double rms = std::sqrt(sum / double(count)) / 32768.0;
  // A silent block has no logarithm, so it gets the quietest level directly.
  if (rms <= 0) return 127;
  // An RMS of a tenth of full scale gives 20.
  double dbov = -20.0 * std::log10(rms);
  return uint8_t(std::clamp(int(std::lround(dbov)), 0, 127));
}

void AudioLevel::ComputeLevel(const int16_t* samples, size_t count, double duration_s) {
  int16_t peak = 0;
  double energy = 0;
  for (size_t i = 0; i < count; ++i) {
    int v = std::abs(int(samples[i]));
    // The magnitude of -32768 is 32768, which does not fit int16_t.
    peak = int16_t(std::max<int>(peak, std::min(v, 32767)));
    double s = samples[i] / 32768.0;
    energy += s * s;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  abs_max_ = std::max(abs_max_, peak);
  // The decayed peak seeds the next ten blocks: a burst of 32000 followed by silence reads 32000,
  // then 8000, then 2000.
  if (++count_ >= 10) {
    current_level_full_range_ = abs_max_;
    count_ = 0;
    abs_max_ = int16_t(abs_max_ >> 2);  // decay, so a burst fades over a few updates
  }
  // The statistics integrate the squared level over time.
  double level = count ? std::sqrt(energy / double(count)) : 0;
  // An empty block adds duration but no energy.
  total_energy_ += level * level * duration_s;
  total_duration_ += duration_s;
}

int AudioLevel::LevelFullRange() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_level_full_range_;
}
double AudioLevel::TotalEnergy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_energy_;
}
double AudioLevel::TotalDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_duration_;
}

}  // namespace webrtc
