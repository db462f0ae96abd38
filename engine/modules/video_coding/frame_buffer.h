#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/modules/video_coding/jitter_estimator.h"
#include "engine/modules/video_coding/packet_buffer.h"
#include "engine/modules/video_coding/timing.h"

namespace webrtc::video_coding {

// Orders complete frames for decoding. A key frame is always decodable and drops every frame
// before it; a delta frame is decodable when it follows, without a gap in sequence numbers,
// the last frame handed to the decoder (H.264 here refers only to earlier frames of its
// group). Updates the jitter estimate and timing from frame arrivals. Single-threaded.
class FrameBuffer {
 public:
  static constexpr size_t kMaxFramesBuffered = 300;

  explicit FrameBuffer(VCMTiming* timing) : timing_(timing) {}

  // Returns the frames that became decodable, in decode order, each with its render time.
  struct Decodable {
    AssembledFrame frame;
    int64_t render_time_ms = 0;
  };
  std::vector<Decodable> InsertFrame(AssembledFrame frame, int64_t now_ms);

  // True while frames wait on a gap, or no key frame has been decoded yet.
  bool NeedsKeyFrame() const { return !last_decoded_seq_ || !pending_.empty(); }
  int64_t waiting_since_ms() const { return waiting_since_ms_; }
  size_t pending() const { return pending_.size(); }
  int jitter_ms() const { return jitter_.GetJitterEstimate(); }
  uint32_t frames_dropped() const { return frames_dropped_; }

 private:
  void UpdateJitter(const AssembledFrame& frame);

  VCMTiming* const timing_;
  VCMJitterEstimator jitter_;
  std::map<int64_t, AssembledFrame> pending_;  // by first sequence number
  std::optional<int64_t> last_decoded_seq_;
  int64_t waiting_since_ms_ = -1;
  std::optional<std::pair<uint32_t, int64_t>> last_arrival_;  // rtp, ms
  uint32_t frames_dropped_ = 0;
};

}  // namespace webrtc::video_coding
