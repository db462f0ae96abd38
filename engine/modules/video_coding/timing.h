#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace webrtc {

// The receive side's playout timing: maps RTP timestamps to local render times and keeps
// the delay that the jitter, decode and render stages add up to. A frame's render time is its
// place on the sender's clock, anchored at the earliest arrival of the last few seconds, plus the
// current delay, which follows the target by at most 100 ms per second of media. The target is
// jitter, decode and render delay, a minimum playout delay (lip sync) plus a configured base delay
// ("MRTC.Player.BaseDelay", phased in once the stream has settled) and the retransmission delay
// that the packet buffer measures. Also keeps the last end-to-end delay measured from the
// sender's timestamp-sync SEI. Not thread-safe: the receive stream calls it under its lock.
class VCMTiming {
 public:
  static constexpr int kDefaultRenderDelayMs = 10;
  static constexpr int kMaxRequiredDecodeMs = 100;

  VCMTiming();

  void Reset();
  void SetJitterDelay(int ms) { jitter_delay_ms_ = ms; }
  void SetMinPlayoutDelay(int ms) { min_playout_delay_ms_ = ms; }
  void SetMaxPlayoutDelay(int ms) { max_playout_delay_ms_ = ms; }
  void StopDecodeTimer(int decode_time_ms);
  // Tells the timing that the frame of `rtp_timestamp` was complete at `now_ms`.
  void IncomingTimestamp(uint32_t rtp_timestamp, int64_t now_ms);
  // Moves the current delay towards the target, by at most 100 ms per second of media since the
  // previous frame (the first call takes the target at once).
  void UpdateCurrentDelay(uint32_t frame_timestamp);

  // The average time from a packet being missed to its arrival (or being given up); 0 or less
  // clears it.
  void SetRetransmissionDelay(int32_t ms) { retransmission_delay_ms_ = ms > 0 ? ms : 0; }
  void SetEndToEndDelay(int64_t ms) { end_to_end_delay_ms_ = ms; }
  // -1 until a frame carrying the sender's time was decoded.
  int64_t EndToEndDelay() const { return end_to_end_delay_ms_; }

  // Called for every frame released for decoding: moves the current delay towards the target
  // and, after 300 decoded frames, phases the base delay in by 2 ms per frame.
  void UpdateCurrentDelay(int64_t render_time_ms, int64_t actual_decode_time_ms);

  // When the frame should be shown: its place on the sender's clock plus the target delay.
  int64_t RenderTimeMs(uint32_t rtp_timestamp, int64_t now_ms) const;
  // How long the frame can wait before it must go to the decoder.
  int64_t MaxWaitingTime(int64_t render_time_ms, int64_t now_ms) const;
  int TargetVideoDelay() const;
  int min_playout_delay_ms() const { return min_playout_delay_ms_; }
  int jitter_delay_ms() const { return jitter_delay_ms_; }
  int decode_ms() const { return decode_ms_; }
  int render_delay_ms() const { return kDefaultRenderDelayMs; }
  int current_delay_ms() const { return current_delay_ms_; }
  int32_t base_delay_ms() const { return base_delay_ms_; }
  int32_t applied_base_delay_ms() const { return applied_base_delay_ms_; }
  int32_t retransmission_delay_ms() const { return retransmission_delay_ms_; }
  uint32_t num_decoded_frames() const { return num_decoded_frames_; }

 private:
  uint32_t TargetDelayInternal() const;
  int RequiredDecodeTimeMs() const;

  int jitter_delay_ms_ = 0;
  int min_playout_delay_ms_ = 0;
  int max_playout_delay_ms_ = 10000;
  int decode_ms_ = 0;
  int current_delay_ms_ = 0;
  uint32_t num_decoded_frames_ = 0;
  // Arrival anchor: (arrival ms, arrival ms - media ms) of recent frames, the earliest offset
  // first, over kAnchorWindowMs.
  std::optional<uint32_t> first_rtp_;
  int64_t last_unwrapped_rtp_ = 0;  // relative to first_rtp_
  std::deque<std::pair<int64_t, int64_t>> offsets_;
  std::optional<uint32_t> prev_delay_timestamp_;
  int32_t base_delay_ms_ = 0;
  int32_t applied_base_delay_ms_ = 0;
  int32_t retransmission_delay_ms_ = 0;
  int64_t end_to_end_delay_ms_ = -1;
};

}  // namespace webrtc
