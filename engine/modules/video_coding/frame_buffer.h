#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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

// Orders complete frames for decoding. A key frame is always decodable and drops every frame
// before it; a delta frame is decodable when it follows, without a gap in sequence numbers,
// the last frame handed to the decoder (H.264 here refers only to earlier frames of its
// group). Updates the jitter estimate and timing from frame arrivals, paces render times when
// smooth rendering is on ("MRTC.Instance.Player", or by itself when retransmissions are
// frequent), and keeps per-period statistics. Single-threaded: the receive stream calls it
// under its lock.
class FrameBuffer {
 public:
  static constexpr size_t kMaxFramesBuffered = 300;

  // Reads "MRTC.Jitter.Retransmission" and "MRTC.Instance.Player".
  explicit FrameBuffer(VCMTiming* timing, std::function<int64_t()> wall_clock = {});

  // Returns the frames that became decodable, in decode order, each with its render time.
  struct Decodable {
    AssembledFrame frame;
    int64_t render_time_ms = 0;
  };
  std::vector<Decodable> InsertFrame(AssembledFrame frame, int64_t now_ms);
  // Forgets the waiting frames and the decode position: the next key frame starts over.
  void Clear();

  // True while frames wait on a gap, or no key frame has been decoded yet.
  bool NeedsKeyFrame() const { return !last_decoded_seq_ || !pending_.empty(); }
  int64_t waiting_since_ms() const { return waiting_since_ms_; }
  size_t pending() const { return pending_.size(); }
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
  void UpdateJitter(const AssembledFrame& frame);
  void UpdateInsertStatistics(const AssembledFrame& frame, int64_t now_ms);
  // The per-frame work of handing a frame to the decoder.
  int64_t ReleaseFrame(const AssembledFrame& frame, int64_t now_ms, size_t buffered);
  int64_t WallNow() const;

  VCMTiming* const timing_;
  std::function<int64_t()> wall_clock_;
  VCMJitterEstimator jitter_;
  std::map<int64_t, AssembledFrame> pending_;  // by first sequence number
  std::optional<int64_t> last_decoded_seq_;
  int64_t waiting_since_ms_ = -1;
  std::optional<std::pair<uint32_t, int64_t>> last_arrival_;  // rtp, ms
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
  bool delayed_by_retransmission_ = false;  // of the frame being inserted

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
