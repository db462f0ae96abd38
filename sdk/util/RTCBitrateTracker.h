#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/clock.h"

// One tracked byte counter.
struct StructBitrate {
  double _prevTime = 0;        // media-clock seconds of the last accepted sample
  int64_t _prevByteCount = 0;  // the counter at that sample
  double _bitrateCur = 0;      // the last computed rate, bit/s
};

// Bit rates from cumulative byte counters, by key, and their text form in reports.
// Used by one owner on one thread at a time.
class RTCBitrateTracker {
 public:
  // Reads the monotonic time of the clock current at construction.
  RTCBitrateTracker();

  // One sample of the counter named by `key`; a counter that did not grow keeps its last rate.
  void updateBitrateWithCurrentByteCount(const std::string& key, int64_t count);
  // Sums the current rates of all keys into bitrate() and returns its text.
  std::string bitrateString();
  double bitrate() const { return bitrate_; }
  const std::map<std::string, StructBitrate>& mutableDicts() const { return mutableDicts_; }

  // "1.50Mbps" above 1000000, "800Kbps" above 1000, else "640bps".
  static std::string bitrateStringForBitrate(double bitrate);
  // The inverse for those texts, in bit/s; null for null.
  static std::optional<int64_t> bitrateStringToInt(const std::optional<std::string>& text);

 private:
  std::shared_ptr<platform::dispatch::Clock> clock_;
  std::map<std::string, StructBitrate> mutableDicts_;
  double bitrate_ = 0;
};
