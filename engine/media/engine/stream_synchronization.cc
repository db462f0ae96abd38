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

std::optional<int> StreamSynchronization::VideoMinimumDelay(const StreamSyncInfo& audio,
                                                            const StreamSyncInfo& video) {
  if (audio.sr_ntp_ms == 0 || video.sr_ntp_ms == 0 || audio.latest_receive_time_ms == 0 ||
      video.latest_receive_time_ms == 0) {
    return std::nullopt;
  }
  // How much later than the audio the video arrives, for media captured together.
  const int64_t relative = (video.latest_receive_time_ms - CaptureNtpMs(video)) -
                           (audio.latest_receive_time_ms - CaptureNtpMs(audio));
  if (std::llabs(relative) > kMaxDeltaDiffMs) return std::nullopt;
  avg_relative_delay_ms_ = avg_relative_delay_ms_
                               ? ((kFilterLength - 1) * *avg_relative_delay_ms_ + relative) / kFilterLength
                               : static_cast<double>(relative);
  const int video_own = video.current_delay_ms;
  last_offset_ms_ = static_cast<int>(*avg_relative_delay_ms_ + video_own - audio.current_delay_ms);
  const int wanted = std::clamp(static_cast<int>(audio.current_delay_ms - *avg_relative_delay_ms_), 0, kMaxDelayMs);
  const int next = std::clamp(wanted, video_minimum_delay_ms_ - kMaxChangeMs, video_minimum_delay_ms_ + kMaxChangeMs);
  if (next != video_minimum_delay_ms_) {
    RTC_LOG(LS_INFO) << "[sync] video minimum delay " << next << " ms (audio " << audio.current_delay_ms
                     << ", video " << video_own << ", relative " << *avg_relative_delay_ms_ << ")";
  }
  video_minimum_delay_ms_ = std::max(0, next);
  return video_minimum_delay_ms_;
}

}  // namespace webrtc
