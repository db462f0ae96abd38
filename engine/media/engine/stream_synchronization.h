#pragma once

#include <cstdint>
#include <optional>

namespace webrtc {

// What a receive stream tells the lip sync of its pair: its newest media, when it arrived, the
// sender's clock (the last sender report's NTP and RTP times) and how long it waits from arrival
// to playout.
struct StreamSyncInfo {
  int64_t latest_receive_time_ms = 0;
  uint32_t latest_rtp_timestamp = 0;
  int64_t sr_ntp_ms = 0;  // NTP time in ms (since 1900); 0 before a sender report
  uint32_t sr_rtp_timestamp = 0;
  int rtp_rate_hz = 90000;
  int current_delay_ms = 0;
};

// Lip sync of one audio and one video stream of a sender (RFC 3550 6.4.1: both map their RTP
// times to the sender's NTP clock). The video waits as long as it takes for a frame to play
// with the audio captured at the same time: its minimum playout delay is the audio's delay
// less how much later than the audio the video travels. The difference is smoothed and the
// delay moves by at most 80 ms per update. Single-threaded; its owner calls it about once a
// second.
class StreamSynchronization {
 public:
  static constexpr int kMaxChangeMs = 80;
  static constexpr int kMaxDeltaDiffMs = 800;
  static constexpr int kMaxDelayMs = 10000;

  // The video's new minimum playout delay; nullopt when the two cannot be compared (no sender
  // report yet, or a difference too large to be transport).
  std::optional<int> VideoMinimumDelay(const StreamSyncInfo& audio, const StreamSyncInfo& video);
  int video_minimum_delay_ms() const { return video_minimum_delay_ms_; }
  // Video playout minus audio playout of media captured together, as last measured (ms).
  int last_offset_ms() const { return last_offset_ms_; }

 private:
  std::optional<double> avg_relative_delay_ms_;
  int video_minimum_delay_ms_ = 0;
  int last_offset_ms_ = 0;
};

}  // namespace webrtc
