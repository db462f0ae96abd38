#include "engine/media/engine/stream_synchronization.h"

#include <algorithm>
#include <cstdlib>

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr double kFilterLength = 4;

// When the newest media was captured, on the sender's NTP clock.
int64_t CaptureNtpMs(const StreamSyncInfo& s) {
  const int64_t rtp_elapsed = static_cast<int32_t>(s.latest_rtp_timestamp - s.sr_rtp_timestamp);
  return s.sr_ntp_ms + rtp_elapsed * 1000 / std::max(s.rtp_rate_hz, 1);
}

}  // namespace

std::optional<StreamSynchronization::Delays> StreamSynchronization::ComputeDelays(const StreamSyncInfo& audio,
                                                                                  const StreamSyncInfo& video) {
  if (audio.sr_ntp_ms == 0 || video.sr_ntp_ms == 0 || audio.latest_receive_time_ms == 0 ||
      video.latest_receive_time_ms == 0) {
    return std::nullopt;
  }
  // How much later than the audio the video arrives, for media captured together.
  const int64_t relative = (video.latest_receive_time_ms - CaptureNtpMs(video)) -
                           (audio.latest_receive_time_ms - CaptureNtpMs(audio));
  if (std::llabs(relative) > kMaxDeltaDiffMs) return std::nullopt;
  // The transport difference jitters: it is smoothed; the two delays move smoothly already.
  avg_relative_ms_ = avg_relative_ms_ ? ((kFilterLength - 1) * *avg_relative_ms_ + relative) / kFilterLength
                                      : static_cast<double>(relative);
  // Positive: the video plays later than the audio captured with it.
  const double diff = video.current_delay_ms - audio.current_delay_ms + *avg_relative_ms_;
  last_offset_ms_ = static_cast<int>(diff);
  if (std::abs(diff) < kMinDeltaMs) return std::nullopt;
  // Half the difference a time (and no more than kMaxChangeMs): the delays follow without
  // overshooting.
  const int step = std::clamp(static_cast<int>(diff / 2), -kMaxChangeMs, kMaxChangeMs);
  Delays next = extra_;
  if (step > 0) {
    // Video late: give back the video's extra wait, else hold the audio.
    if (next.video_ms > 0) {
      next.video_ms = std::max(next.video_ms - step, 0);
    } else {
      next.audio_ms = std::min(next.audio_ms + step, kMaxDelayMs);
    }
  } else {
    if (next.audio_ms > 0) {
      next.audio_ms = std::max(next.audio_ms + step, 0);
    } else {
      next.video_ms = std::min(next.video_ms - step, kMaxDelayMs);
    }
  }
  RTC_LOG(LS_INFO) << "[sync] audio min delay " << next.audio_ms << " ms, video " << next.video_ms
                   << " ms (video plays " << diff << " ms after the audio; relative transport " << relative
                   << ")";
  extra_ = next;
  return extra_;
}

}  // namespace webrtc
