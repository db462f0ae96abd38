#include "sdk/util/RTCBitrateTracker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The integer at the start of the text (leading blanks, a sign, digits), saturated to 32 bits.
int64_t LeadingInt(const std::string& text) {
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return v;
}

}  // namespace

RTCBitrateTracker::RTCBitrateTracker() : clock_(platform::dispatch::CurrentClock()) {}

void RTCBitrateTracker::updateBitrateWithCurrentByteCount(const std::string& key, int64_t count) {
  double now = clock_->NowSeconds();
  auto it = mutableDicts_.find(key);
  if (it == mutableDicts_.end()) {
    mutableDicts_[key] = StructBitrate{now, count, 0};
    return;
  }
  StructBitrate& record = it->second;
  // A sample at the same instant would divide by zero; it waits for the next one.
  if (record._prevTime == 0 || now <= record._prevTime) return;
  if (count > record._prevByteCount) {
    record._bitrateCur =
        (static_cast<double>(count) - static_cast<double>(record._prevByteCount)) * 8 / (now - record._prevTime);
  } else {
    // Nothing came since the last sample (a stopped stream), or the counter started again: the
    // rate is 0 until it grows, instead of the last rate lingering.
    record._bitrateCur = 0;
  }
  record._prevByteCount = count;
  record._prevTime = now;
}

std::string RTCBitrateTracker::bitrateString() {
  double sum = 0;
  for (const auto& [key, record] : mutableDicts_) sum += record._bitrateCur;
  bitrate_ = sum;
  return bitrateStringForBitrate(sum);
}

std::string RTCBitrateTracker::bitrateStringForBitrate(double bitrate) {
  char text[64];
  if (bitrate > 1000000) {
    std::snprintf(text, sizeof(text), "%.2fMbps", bitrate * 0.000001);
  } else if (bitrate > 1000) {
    std::snprintf(text, sizeof(text), "%.0fKbps", bitrate * 0.001);
  } else {
    std::snprintf(text, sizeof(text), "%.0fbps", bitrate);
  }
  return text;
}

std::optional<int64_t> RTCBitrateTracker::bitrateStringToInt(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto mbps = text->find("Mbps");
  if (mbps != std::string::npos) {
    float value = std::strtof(text->substr(0, mbps).c_str(), nullptr);
    double bps = static_cast<double>(value * 1000000.0f);
    // Out of the 64-bit range (or not a number): saturated, as the other units are.
    if (std::isnan(bps)) return 0;
    constexpr double kLimit = 9.2e18;
    return static_cast<int64_t>(std::clamp(bps, -kLimit, kLimit));
  }
  auto kbps = text->find("Kbps");
  if (kbps != std::string::npos) return LeadingInt(text->substr(0, kbps)) * 1000;
  // "bps", or a text without a unit: its leading integer.
  return LeadingInt(text->substr(0, text->find("bps")));
}
