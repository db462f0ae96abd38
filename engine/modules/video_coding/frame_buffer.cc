#include "engine/modules/video_coding/frame_buffer.h"

namespace webrtc::video_coding {

void FrameBuffer::UpdateJitter(const AssembledFrame& f) {
  if (last_arrival_) {
    const int64_t rtp_ms = static_cast<int32_t>(f.timestamp - last_arrival_->first) / 90;
    const int64_t arrival_ms = f.last_receive_time_ms - last_arrival_->second;
    if (rtp_ms > 0) jitter_.UpdateEstimate(arrival_ms - rtp_ms);
  }
  if (!last_arrival_ || static_cast<int32_t>(f.timestamp - last_arrival_->first) > 0) {
    last_arrival_ = {f.timestamp, f.last_receive_time_ms};
  }
}

std::vector<FrameBuffer::Decodable> FrameBuffer::InsertFrame(AssembledFrame frame,
                                                             int64_t now_ms) {
  std::vector<Decodable> out;
  if (last_decoded_seq_ && frame.last_seq_num <= *last_decoded_seq_) return out;  // too late
  UpdateJitter(frame);
  timing_->SetJitterDelay(jitter_.GetJitterEstimate());
  timing_->IncomingTimestamp(frame.timestamp, now_ms);
  if (frame.is_key_frame) {
    frames_dropped_ += static_cast<uint32_t>(std::distance(
        pending_.begin(), pending_.lower_bound(frame.first_seq_num)));
    pending_.erase(pending_.begin(), pending_.lower_bound(frame.first_seq_num));
  }
  if (pending_.size() >= kMaxFramesBuffered) {
    frames_dropped_ += static_cast<uint32_t>(pending_.size());
    pending_.clear();
  }
  const int64_t key = frame.first_seq_num;
  pending_.emplace(key, std::move(frame));
  while (!pending_.empty()) {
    auto it = pending_.begin();
    const bool continuous =
        it->second.is_key_frame ||
        (last_decoded_seq_ && it->second.first_seq_num == *last_decoded_seq_ + 1);
    if (!continuous) break;
    last_decoded_seq_ = it->second.last_seq_num;
    Decodable d;
    d.render_time_ms = timing_->RenderTimeMs(it->second.timestamp, now_ms);
    d.frame = std::move(it->second);
    pending_.erase(it);
    out.push_back(std::move(d));
  }
  if (pending_.empty()) {
    waiting_since_ms_ = -1;
  } else if (waiting_since_ms_ < 0) {
    waiting_since_ms_ = now_ms;
  }
  if (!last_decoded_seq_ && waiting_since_ms_ < 0) waiting_since_ms_ = now_ms;
  return out;
}

}  // namespace webrtc::video_coding
