#pragma once

#include <cstdint>
#include <optional>

namespace webrtc {

// The receive side's playout timing: maps RTP timestamps to local render times and keeps
// the delay that the jitter, decode and render stages add up to. Single-threaded; time is
// passed in.
class VCMTiming {
 public:
  static constexpr int kDefaultRenderDelayMs = 10;

  void Reset();
  void SetJitterDelay(int ms) { jitter_delay_ms_ = ms; }
  void SetMinPlayoutDelay(int ms) { min_playout_delay_ms_ = ms; }
  void SetMaxPlayoutDelay(int ms) { max_playout_delay_ms_ = ms; }
  void StopDecodeTimer(int decode_time_ms);
  // Tells the timing that the frame of `rtp_timestamp` was complete at `now_ms`.
  void IncomingTimestamp(uint32_t rtp_timestamp, int64_t now_ms);

  // When the frame should be shown: its place on the sender's clock plus the target delay.
  int64_t RenderTimeMs(uint32_t rtp_timestamp, int64_t now_ms) const;
  // How long the frame can wait before it must go to the decoder.
  int64_t MaxWaitingTime(int64_t render_time_ms, int64_t now_ms) const;
  int TargetVideoDelay() const;
  int jitter_delay_ms() const { return jitter_delay_ms_; }
  int decode_ms() const { return decode_ms_; }
  int render_delay_ms() const { return kDefaultRenderDelayMs; }

 private:
  int jitter_delay_ms_ = 0;
  int min_playout_delay_ms_ = 0;
  int max_playout_delay_ms_ = 10000;
  int decode_ms_ = 0;
  std::optional<int64_t> base_local_ms_;
  int64_t base_rtp_ = 0;  // unwrapped
  uint32_t last_rtp_ = 0;
};

}  // namespace webrtc
