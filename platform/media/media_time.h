#pragma once

#include <cstdint>

namespace platform::media {

// A rational presentation time: value / timescale seconds, with validity flags and an epoch.
struct MediaTime {
  enum Flags : uint32_t {
    kValid = 1u << 0,
    kHasBeenRounded = 1u << 1,
    kPositiveInfinity = 1u << 2,
    kNegativeInfinity = 1u << 3,
    kIndefinite = 1u << 4,
  };

  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;
  int64_t epoch = 0;

  static MediaTime Make(int64_t value, int32_t timescale);
  static MediaTime MakeWithSeconds(double seconds, int32_t preferred_timescale);
  static MediaTime Invalid() { return MediaTime{}; }

  bool IsValid() const { return (flags & kValid) != 0 && timescale > 0; }
  bool IsNumeric() const {
    return IsValid() && (flags & (kPositiveInfinity | kNegativeInfinity | kIndefinite)) == 0;
  }
  // 0 for a time that is not numeric.
  double Seconds() const;
  // The same instant on another time scale, rounded to the nearest tick.
  MediaTime ConvertScale(int32_t new_timescale) const;

  bool operator==(const MediaTime& other) const = default;
};

// Orders numeric times by the instant they denote (cross-multiplied, so no precision is lost).
int CompareMediaTime(const MediaTime& a, const MediaTime& b);

}  // namespace platform::media
