#pragma once

#include <cstdint>

namespace webrtc {

// Fast seeded pseudo-random numbers (xorshift*) for simulations and tests.
// Not for secrets: use rtc::CreateRandomData.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  uint32_t Rand32() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  // Uniform in [low, high].
  uint32_t Rand(uint32_t low, uint32_t high) {
    const uint64_t span = static_cast<uint64_t>(high) - low + 1;
    return low + static_cast<uint32_t>(Rand32() % span);
  }
  // Uniform in [0, 1).
  double RandDouble() { return Rand32() / 4294967296.0; }

 private:
  uint64_t state_;
};

}  // namespace webrtc
