#include "engine/modules/video_coding/timing.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {
constexpr int64_t kVideoClockKhz = 90;
constexpr uint32_t kFramesBeforeBaseDelay = 300;
constexpr int32_t kBaseDelayStepMs = 2;

// Decimal, "0x" hexadecimal or leading-zero octal; anything else reads as 0.
int32_t ReadBaseDelay() {
  const std::string text = field_trial::FindFullName("MRTC.Player.BaseDelay");
  if (text.empty()) return 0;
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 0));
}
}  // namespace

VCMTiming::VCMTiming() : base_delay_ms_(ReadBaseDelay()) {
  RTC_LOG(LS_INFO) << "user set base manual delay: " << base_delay_ms_;
}

void VCMTiming::Reset() {
  // The base delay already phased in and the measurements stay: they belong to the stream.
  const int32_t base = base_delay_ms_, applied = applied_base_delay_ms_;
  const int32_t retransmission = retransmission_delay_ms_;
  const int64_t end_to_end = end_to_end_delay_ms_;
  jitter_delay_ms_ = 0;
  min_playout_delay_ms_ = 0;
  max_playout_delay_ms_ = 10000;
  decode_ms_ = 0;
  current_delay_ms_ = 0;
  num_decoded_frames_ = 0;
  base_local_ms_.reset();
  base_rtp_ = 0;
  last_rtp_ = 0;
  base_delay_ms_ = base;
  applied_base_delay_ms_ = applied;
  retransmission_delay_ms_ = retransmission;
  end_to_end_delay_ms_ = end_to_end;
}

void VCMTiming::StopDecodeTimer(int decode_time_ms) {
  // Slow-moving average of the decode time.
  decode_ms_ = decode_ms_ == 0 ? decode_time_ms : (decode_ms_ * 7 + decode_time_ms) / 8;
  ++num_decoded_frames_;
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

int VCMTiming::RequiredDecodeTimeMs() const { return std::min(decode_ms_, kMaxRequiredDecodeMs); }

uint32_t VCMTiming::TargetDelayInternal() const {
  const int64_t sum = int64_t{applied_base_delay_ms_} + jitter_delay_ms_ + RequiredDecodeTimeMs() +
                      kDefaultRenderDelayMs + retransmission_delay_ms_;
  return static_cast<uint32_t>(std::max<int64_t>(min_playout_delay_ms_, sum));
}

int VCMTiming::TargetVideoDelay() const {
  return std::clamp(static_cast<int>(TargetDelayInternal()), 0, max_playout_delay_ms_);
}

void VCMTiming::UpdateCurrentDelay(int64_t render_time_ms, int64_t actual_decode_time_ms) {
  const int64_t target = TargetDelayInternal();
  const int64_t delayed =
      actual_decode_time_ms - (render_time_ms - RequiredDecodeTimeMs() - kDefaultRenderDelayMs);
  if (base_delay_ms_ > 0 && applied_base_delay_ms_ < base_delay_ms_ &&
      num_decoded_frames_ > kFramesBeforeBaseDelay) {
    RTC_LOG(LS_INFO) << "Add base delay on current_delay_ms_" << current_delay_ms_
                     << " delayed_ms: " << delayed << " target_delay_ms " << target
                     << " target_base_delay_ " << applied_base_delay_ms_ << "/" << base_delay_ms_;
    applied_base_delay_ms_ += kBaseDelayStepMs;
  }
  if (delayed >= 0) {
    current_delay_ms_ = static_cast<int>(std::min<int64_t>(current_delay_ms_ + delayed, target));
  }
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
