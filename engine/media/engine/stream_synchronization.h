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
// times to the sender's NTP clock). From the difference between the two playout times of media
// captured together, one of the streams is held back: the later one's extra delay is taken off
// first, then the earlier one waits more, by half the difference and at most 80 ms per update,
// while they are more than 30 ms apart. Single-threaded; its owner calls it about once a second.
class StreamSynchronization {
 public:
  static constexpr int kMaxChangeMs = 80;
  static constexpr int kMinDeltaMs = 30;
  static constexpr int kMaxDeltaDiffMs = 800;
  static constexpr int kMaxDelayMs = 10000;

  struct Delays {
    int audio_ms = 0;  // minimum playout delays to set
    int video_ms = 0;
  };
  // New minimum delays, or nullopt when nothing changes or the two cannot be compared (no sender
  // report yet, or a difference too large to be transport).
  std::optional<Delays> ComputeDelays(const StreamSyncInfo& audio, const StreamSyncInfo& video);
  const Delays& delays() const { return extra_; }
  // Video playout minus audio playout of media captured together, as last measured (ms).
  int last_offset_ms() const { return last_offset_ms_; }

 private:
  std::optional<double> avg_relative_ms_;
  Delays extra_;
  int last_offset_ms_ = 0;
};

}  // namespace webrtc
