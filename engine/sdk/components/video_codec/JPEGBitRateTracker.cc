/*
 * Adds up JPEG sizes over a window, then nudges the quality factor against the target rate, frame
 * by frame.
 */
#include "engine/sdk/components/video_codec/JPEGBitRateTracker.h"

#include <algorithm>
#include <cstdlib>

#include "engine/rtc_base/logging.h"

void JPEGBitRateTracker::OnFrame(uint64_t now_ms, uint32_t length, uint32_t target_bps) {
  if (timestamp_ == 0) timestamp_ = now_ms;
  size_ += length;
  if (now_ms > timestamp_ + 1000) {
    bps_ = size_ * 8;
    size_ = 0;
    timestamp_ = 0;
  }
  const int64_t diff = static_cast<int64_t>(target_bps) - static_cast<int64_t>(bps_);
  // No change within 1000 bps of the target, before a first window has closed, or within a second
  // of the last change.
  if (std::llabs(diff) <= 1000 || bps_ == 0 || now_ms < update_ + 1000) return;
  update_ = now_ms;
  // The factor leaves headroom: for a target of 1,000,000, a measured 900,000 counts as 1,080,000
  // and lowers the quality.
  if (bps_ * 1.2 > target_bps) {
    // From 0.13 this gives 0.0875; the next cut gives about 0.056, which the clamp below lifts to
    // 0.08. The log shows the value before clamping.
    quality_ = quality_ * 0.75f - 0.01f;
    RTC_LOG(LS_INFO) << "updateBitrate dec target:" << target_bps << ",bps:" << bps_ << ",q:" << quality_;
  } else {
    quality_ = quality_ * 1.1f + 0.01f;
    RTC_LOG(LS_INFO) << "updateBitrate inc target:" << target_bps << ",bps:" << bps_ << ",q:" << quality_;
  }
  quality_ = std::clamp(quality_, kMinQuality, kMaxQuality);
}
