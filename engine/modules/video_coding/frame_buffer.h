#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/modules/video_coding/jitter_estimator.h"
#include "engine/modules/video_coding/packet_buffer.h"
#include "engine/modules/video_coding/timing.h"

namespace webrtc::video_coding {

// The jitter buffer's figures of its last reporting period (from one key frame to the next).
struct FrameBufferStats {
  int64_t max_insert_interval_ms = 0;
  int64_t max_relative_delay_ms = 0;
  int64_t avg_render_delay_ms = 0;
  int64_t avg_assemble_delay_ms = 0;
  int64_t frozen_ratio = 0;  // frozen ms * 10000 / elapsed ms
  int64_t first_key_frame_time_ms = 0;  // wall clock
  int64_t av_pts_delta_ms = 0;
  NackInfo nack_info;
  GopStatistics gop_stats;
};

// Holds complete frames until the decoder should have them. A frame is decodable when every
// frame it refers to (its references, from the reference finder) has been decoded; a key frame
// always is. The next decodable frame is released when its render time, less the expected
// decode and render times, has come: the timing gives render times from the sender's clock and
// the target delay; smooth rendering ("MRTC.Instance.Player", or by itself when retransmissions
// are frequent) may pace them. A frame more than 200 ms late is skipped when a later frame is
// decodable without it. Releasing a frame drops the undecoded frames before it. Also updates
// the jitter estimate and timing, and keeps per-period statistics. Single-threaded: the receive
// stream calls it under its lock.
class FrameBuffer {
 public:
  static constexpr size_t kMaxFramesBuffered = 300;
  static constexpr int64_t kMaxAllowedFrameDelayMs = 200;
  static constexpr int64_t kMaxVideoDelayMs = 10000;

  // Reads "MRTC.Jitter.Retransmission" and "MRTC.Instance.Player".
  explicit FrameBuffer(VCMTiming* timing, std::function<int64_t()> wall_clock = {});

  // A complete frame with its id and references. Frames not newer than the last one released
  // are dropped.
  void InsertFrame(AssembledFrame frame, int64_t now_ms);

  struct Decodable {
    AssembledFrame frame;
    int64_t render_time_ms = 0;
  };
  // The frame for the decoder now, if its time has come. Otherwise nullopt and `*wait_ms` (may
  // be null) is the time until the next decodable frame is due, -1 when none is decodable.
  std::optional<Decodable> NextFrame(int64_t now_ms, int64_t* wait_ms);

  // Forgets the waiting frames and what was decoded: the next key frame starts over.
  void Clear();

  // Since when frames wait and none of them can be decoded (or nothing was decoded yet), -1
  // while decoding goes on. Brought up to date by NextFrame.
  int64_t waiting_since_ms() const { return waiting_since_ms_; }
  bool decoded_any() const { return last_decoded_id_.has_value(); }
  size_t pending() const { return frames_.size(); }
  int jitter_ms() const { return jitter_.GetJitterEstimate(); }
  uint32_t frames_dropped() const { return frames_dropped_; }
  const FrameBufferStats& stats() const { return stats_; }
  bool smooth_render_enabled() const { return smooth_render_forced_ || smooth_render_auto_; }
  double avg_nack_count() const { return avg_nack_count_; }
  int64_t frozen_ms() const { return frozen_ms_; }

  // May replace `render_time_ms` by a time paced from the previous frame's; `buffered` is the
  // number of frames waiting. Public for tests.
  void UpdateSmoothRender(const AssembledFrame& frame, int64_t* render_time_ms, int64_t now_ms, size_t buffered);

 private:
  struct Entry {
    AssembledFrame frame;
    std::optional<int64_t> render_time_ms;
  };
  bool IsDecodable(const AssembledFrame& frame) const;
  // The frame to release next and its waiting time; frames_.end() when none is decodable.
  std::map<int64_t, Entry>::iterator FindNextFrame(int64_t now_ms, int64_t* wait_ms);
  Decodable GetNextFrame(std::map<int64_t, Entry>::iterator it, int64_t now_ms);
  int64_t RenderTime(Entry& entry, int64_t now_ms);
  void UpdateJitter(const AssembledFrame& frame, bool delayed_by_retransmission);
  void UpdateInsertStatistics(const AssembledFrame& frame, int64_t now_ms);
  int64_t WallNow() const;

  VCMTiming* const timing_;
  std::function<int64_t()> wall_clock_;
  VCMJitterEstimator jitter_;
  std::map<int64_t, Entry> frames_;  // by id
  std::optional<int64_t> last_decoded_id_;
  std::set<int64_t> decoded_ids_;  // recent, for the references of later frames
  int64_t waiting_since_ms_ = -1;
  std::optional<std::pair<uint32_t, int64_t>> last_arrival_;  // rtp, ms of the last released frame
  uint32_t frames_dropped_ = 0;

  const bool retransmission_jitter_enabled_;
  const bool smooth_render_forced_;
  bool smooth_render_auto_ = false;
  const int32_t nack_threshold_;
  double avg_nack_count_ = -1.0;
  int64_t last_render_time_ms_ = 0;
  int64_t last_smooth_time_ms_ = 0;
  int64_t last_smoothed_frame_id_ = 0;
  int64_t last_av_sync_log_ms_ = 0;
  int64_t av_pts_delta_ms_ = 0;
  int64_t last_released_render_ms_ = 0;
  int64_t frozen_ms_ = 0;

  // Reporting period.
  bool period_started_ = false;
  int64_t first_insert_ms_ = -1;
  int64_t last_insert_ms_ = 0;
  uint32_t last_insert_rtp_ = 0;
  int64_t last_insert_receive_ms_ = 0;
  int64_t period_max_insert_interval_ms_ = 0;
  int64_t period_max_relative_delay_ms_ = 0;
  int64_t period_render_delay_sum_ = 0;
  int64_t period_assemble_delay_sum_ = 0;
  int64_t period_released_ = 0;
  int64_t period_packets_ = 0;
  int64_t period_nacked_packets_ = 0;
  FrameBufferStats stats_;
};

}  // namespace webrtc::video_coding
