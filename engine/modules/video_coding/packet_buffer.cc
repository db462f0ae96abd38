#include "engine/modules/video_coding/packet_buffer.h"

#include "engine/common_video/h264/h264_common.h"

namespace webrtc::video_coding {

bool PacketBuffer::OpensFrame(const ReceivedVideoPacket& p) {
  // A frame that starts with a parameter set can start a stream again after losses.
  if (const auto* h264 = std::get_if<RTPVideoHeaderH264>(&p.video_header.video_type_header)) {
    return h264->nalus_length > 0 &&
           (h264->nalus[0].type == H264::kSps || h264->nalus[0].type == H264::kAud);
  }
  return false;
}

PacketBuffer::InsertResult PacketBuffer::InsertPacket(ReceivedVideoPacket packet) {
  InsertResult result;
  const int64_t seq = packet.seq_num;
  if (HandedOut(seq)) return result;  // late duplicate
  if (packets_.count(seq)) return result;
  if (!first_seq_ever_) first_seq_ever_ = seq;
  if (packets_.size() >= max_packets_) {
    packets_.clear();
    result.buffer_cleared = true;
  }
  packets_.emplace(seq, std::move(packet));

  // The new packet can complete its own frame or, by filling a hole, the frames after it.
  for (auto it = packets_.lower_bound(seq); it != packets_.end();) {
    if (!it->second.marker) {
      ++it;
      continue;
    }
    const int64_t marker_seq = it->first;
    auto frame = TryAssemble(marker_seq);
    if (!frame) break;
    result.frames.push_back(std::move(*frame));
    it = packets_.upper_bound(marker_seq);
  }
  return result;
}

std::optional<AssembledFrame> PacketBuffer::TryAssemble(int64_t marker_seq) {
  auto end = packets_.find(marker_seq);
  const uint32_t ts = end->second.timestamp;
  int64_t start = marker_seq;
  while (true) {
    auto prev = packets_.find(start - 1);
    if (prev == packets_.end()) break;
    if (prev->second.timestamp != ts) break;
    start = start - 1;
  }
  const auto& first = packets_.at(start);
  const bool previous_known = packets_.count(start - 1) > 0 || HandedOut(start - 1) ||
                              (first_seq_ever_ && *first_seq_ever_ == start);
  if (!previous_known && !OpensFrame(first)) return std::nullopt;

  AssembledFrame frame;
  frame.first_seq_num = start;
  frame.last_seq_num = marker_seq;
  frame.timestamp = ts;
  frame.codec = first.video_header.codec;
  frame.first_receive_time_ms = first.receive_time_ms;
  for (int64_t s = start; s <= marker_seq; ++s) {
    auto node = packets_.extract(s);
    auto& p = node.mapped();
    if (p.video_header.frame_type == VideoFrameType::kVideoFrameKey) frame.is_key_frame = true;
    if (p.video_header.width) {
      frame.width = p.video_header.width;
      frame.height = p.video_header.height;
    }
    frame.last_receive_time_ms = std::max(frame.last_receive_time_ms, p.receive_time_ms);
    frame.packets.push_back(std::move(p));
  }
  handed_out_[start] = marker_seq;
  while (handed_out_.size() > 512) handed_out_.erase(handed_out_.begin());
  // Nothing before a key frame is needed any more.
  if (frame.is_key_frame) ClearTo(start - 1);
  return frame;
}

bool PacketBuffer::HandedOut(int64_t seq) const {
  if (cleared_to_ && seq <= *cleared_to_) return true;
  auto it = handed_out_.upper_bound(seq);
  if (it == handed_out_.begin()) return false;
  --it;
  return seq >= it->first && seq <= it->second;
}

void PacketBuffer::ClearTo(int64_t seq_num) {
  packets_.erase(packets_.begin(), packets_.upper_bound(seq_num));
  if (!cleared_to_ || *cleared_to_ < seq_num) cleared_to_ = seq_num;
}

void PacketBuffer::Clear() {
  packets_.clear();
}

}  // namespace webrtc::video_coding
