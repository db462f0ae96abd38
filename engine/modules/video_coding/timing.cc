#include "engine/modules/video_coding/timing.h"

#include <algorithm>

namespace webrtc {
namespace {
constexpr int64_t kVideoClockKhz = 90;
}

void VCMTiming::Reset() { *this = VCMTiming(); }

void VCMTiming::StopDecodeTimer(int decode_time_ms) {
  // Slow-moving average of the decode time.
  decode_ms_ = decode_ms_ == 0 ? decode_time_ms : (decode_ms_ * 7 + decode_time_ms) / 8;
}

void VCMTiming::IncomingTimestamp(uint32_t rtp_timestamp, int64_t now_ms) {
  if (!base_local_ms_) {
    base_local_ms_ = now_ms;
    base_rtp_ = rtp_timestamp;
    last_rtp_ = rtp_timestamp;
    return;
  }
  // Keep the earliest arrival relative to the sender's clock as the base, so that the base
  // follows the network's fastest path.
  const int64_t elapsed_rtp = static_cast<int32_t>(rtp_timestamp - static_cast<uint32_t>(base_rtp_));
  const int64_t expected = *base_local_ms_ + elapsed_rtp / kVideoClockKhz;
  if (now_ms < expected) base_local_ms_ = *base_local_ms_ - (expected - now_ms);
  last_rtp_ = rtp_timestamp;
}

int VCMTiming::TargetVideoDelay() const {
  const int delay = jitter_delay_ms_ + decode_ms_ + kDefaultRenderDelayMs;
  return std::clamp(std::max(delay, min_playout_delay_ms_), 0, max_playout_delay_ms_);
}

int64_t VCMTiming::RenderTimeMs(uint32_t rtp_timestamp, int64_t now_ms) const {
  if (!base_local_ms_) return now_ms + TargetVideoDelay();
  const int64_t elapsed_rtp =
      static_cast<int32_t>(rtp_timestamp - static_cast<uint32_t>(base_rtp_));
  return *base_local_ms_ + elapsed_rtp / kVideoClockKhz + TargetVideoDelay();
}

int64_t VCMTiming::MaxWaitingTime(int64_t render_time_ms, int64_t now_ms) const {
  return render_time_ms - now_ms - decode_ms_ - kDefaultRenderDelayMs;
}

}  // namespace webrtc
