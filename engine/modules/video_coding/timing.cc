/*
 * Turns RTP timestamps into local render times by combining an arrival anchor with a smoothed
 * playout delay. IncomingTimestamp maintains the anchor, the setters and StopDecodeTimer supply
 * the parts of the target delay, and the two UpdateCurrentDelay overloads move the current delay
 * towards that target. RenderTimeMs adds anchor, media time and delay, and MaxWaitingTime works
 * back from the result to the moment decoding has to start. A frame should pass through
 * IncomingTimestamp before its render time is asked for; until a first frame has done so, the
 * render time is simply now plus the delay.
 */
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
constexpr int64_t kDelayMaxChangeMsPerS = 100;
constexpr int64_t kAnchorWindowMs = 10000;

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
  // Zero makes the next UpdateCurrentDelay by timestamp jump straight to the target instead of
  // creeping up to it.
  current_delay_ms_ = 0;
  // Restarting the count also pauses an unfinished phase-in of the base delay until more than 300
  // further frames are decoded.
  num_decoded_frames_ = 0;
  // The stored offsets are relative to first_rtp_, so the three anchor fields have to be cleared
  // together.
  first_rtp_.reset();
  last_unwrapped_rtp_ = 0;
  offsets_.clear();
  prev_delay_timestamp_.reset();
  base_delay_ms_ = base;
  applied_base_delay_ms_ = applied;
  retransmission_delay_ms_ = retransmission;
  end_to_end_delay_ms_ = end_to_end;
}

// The first sample is taken whole. After that integer division rounds down: an average of 8 and a
// sample of 16 give 9, while a sample of 15 leaves it at 8.
void VCMTiming::StopDecodeTimer(int decode_time_ms) {
  // Slow-moving average of the decode time.
  decode_ms_ = decode_ms_ == 0 ? decode_time_ms : (decode_ms_ * 7 + decode_time_ms) / 8;
  ++num_decoded_frames_;
}

// The signed 32-bit difference carries the media time across a wrap: with a first timestamp of
// 4294967000, a next one of 200 unwraps to 496 ticks, or 5 ms.
void VCMTiming::IncomingTimestamp(uint32_t rtp_timestamp, int64_t now_ms) {
  if (!first_rtp_) {
    first_rtp_ = rtp_timestamp;
    last_unwrapped_rtp_ = 0;
  }
  // Unwrapped against the newest timestamp seen (late frames lie behind it).
  const int64_t unwrapped =
      last_unwrapped_rtp_ + static_cast<int32_t>(rtp_timestamp - static_cast<uint32_t>(*first_rtp_ + last_unwrapped_rtp_));
  last_unwrapped_rtp_ = std::max(last_unwrapped_rtp_, unwrapped);
  // The earliest arrival relative to the sender's clock anchors the render times, so that they
  // follow the network's fastest path; a window lets the anchor follow clock drift.
  const int64_t offset = now_ms - unwrapped / kVideoClockKhz;
  while (!offsets_.empty() && offsets_.back().second >= offset) offsets_.pop_back();
  // Offsets rise from front to back, so the front is the minimum of the window. With 50 and 60
  // stored, a new 55 removes the 60, which is both older and larger and could never become the
  // minimum again.
  offsets_.emplace_back(now_ms, offset);
  while (offsets_.size() > 1 && now_ms - offsets_.front().first > kAnchorWindowMs) offsets_.pop_front();
}

void VCMTiming::UpdateCurrentDelay(uint32_t frame_timestamp) {
  const int target = TargetVideoDelay();
  if (!prev_delay_timestamp_ || current_delay_ms_ == 0) {
    current_delay_ms_ = target;
    prev_delay_timestamp_ = frame_timestamp;
    return;
  }
  const int64_t media_ms = static_cast<int32_t>(frame_timestamp - *prev_delay_timestamp_) / kVideoClockKhz;
  // Reordered frames change nothing; steps below 1 ms wait for later frames.
  const int64_t max_change = kDelayMaxChangeMsPerS * media_ms / 1000;
  // Returning before prev_delay_timestamp_ is updated lets short intervals add up: 8 ms of media
  // allows no step, but 16 ms allows 1 ms.
  if (max_change <= 0) return;
  // Frames 3000 ticks apart span 33 ms and allow 3 ms, so a delay of 100 with a target of 150
  // becomes 103.
  const int64_t diff = std::clamp<int64_t>(int64_t{target} - current_delay_ms_, -max_change, max_change);
  current_delay_ms_ = static_cast<int>(current_delay_ms_ + diff);
  prev_delay_timestamp_ = frame_timestamp;
}

int VCMTiming::RequiredDecodeTimeMs() const { return std::min(decode_ms_, kMaxRequiredDecodeMs); }

// The minimum playout delay is a floor, not a further term: 40 jitter, 15 decode and 10 render
// make 65, but a minimum of 200 yields 200.
uint32_t VCMTiming::TargetDelayInternal() const {
  const int64_t sum = int64_t{applied_base_delay_ms_} + jitter_delay_ms_ + RequiredDecodeTimeMs() +
                      kDefaultRenderDelayMs + retransmission_delay_ms_;
  return static_cast<uint32_t>(std::max<int64_t>(min_playout_delay_ms_, sum));
}

int VCMTiming::TargetVideoDelay() const {
  return std::clamp(static_cast<int>(TargetDelayInternal()), 0, max_playout_delay_ms_);
}

// `delayed` is how far decoding ran past its latest start. For a render time of 1000 with 15
// decode and 10 render that start is 975, so 985 is 10 late; a current delay of 80 with a target
// of 85 then becomes 85, not 90. A current delay above the target drops to it at once.
void VCMTiming::UpdateCurrentDelay(int64_t render_time_ms, int64_t actual_decode_time_ms) {
  const int64_t target = TargetDelayInternal();
  const int64_t delayed =
      actual_decode_time_ms - (render_time_ms - RequiredDecodeTimeMs() - kDefaultRenderDelayMs);
  // `target` was computed before this step, so the added 2 ms count from the next call on.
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
  // The clamp is repeated here because the current delay can be older than the present limits.
  // std::clamp requires the minimum not to exceed the maximum.
  const int64_t delay = std::clamp(current_delay_ms_ > 0 ? current_delay_ms_ : TargetVideoDelay(),
                                   min_playout_delay_ms_, max_playout_delay_ms_);
  if (!first_rtp_ || offsets_.empty()) return now_ms + delay;
  const int64_t unwrapped =
      last_unwrapped_rtp_ + static_cast<int32_t>(rtp_timestamp - static_cast<uint32_t>(*first_rtp_ + last_unwrapped_rtp_));
  return offsets_.front().second + unwrapped / kVideoClockKhz + delay;
}

// Negative once the frame is already too late to be decoded in time.
int64_t VCMTiming::MaxWaitingTime(int64_t render_time_ms, int64_t now_ms) const {
  return render_time_ms - now_ms - RequiredDecodeTimeMs() - kDefaultRenderDelayMs;
}

}  // namespace webrtc
