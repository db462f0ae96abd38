/*
 * Stores packets by unwrapped sequence number and cuts complete frames out of them. InsertPacket
 * and InsertPadding update the loss bookkeeping first, then let FindFrames try the markers from
 * the new number on; TryAssemble walks back from a marker and moves a whole frame's packets out of
 * the buffer. The numbers that left are remembered as ranges, which shows where a following frame
 * starts and turns late duplicates away. A key frame also closes the loss statistics of the
 * stretch before it and clears that stretch.
 */
#include "engine/modules/video_coding/packet_buffer.h"

#include <algorithm>
#include <iomanip>

#include "engine/common_video/h264/h264_common.h"
#include "engine/modules/video_coding/timing.h"
#include "engine/rtc_base/logging.h"

namespace webrtc::video_coding {
namespace {

constexpr uint8_t kH265Vps = 32, kH265Sps = 33, kH265Pps = 34;
constexpr uint8_t kH265IdrWRadl = 19, kH265IdrNLp = 20, kH265Cra = 21;

bool IsH265Irap(uint8_t type) { return type == kH265IdrWRadl || type == kH265IdrNLp || type == kH265Cra; }

}  // namespace

bool PacketBuffer::OpensFrame(const ReceivedVideoPacket& p) {
  // A frame that starts with a parameter set can start a stream again after losses.
  if (const auto* h264 = std::get_if<RTPVideoHeaderH264>(&p.video_header.video_type_header)) {
    return h264->nalus_length > 0 &&
           (h264->nalus[0].type == H264::kSps || h264->nalus[0].type == H264::kAud);
  }
  if (const auto* h265 = std::get_if<RTPVideoHeaderH265>(&p.video_header.video_type_header)) {
    return h265->nalus_length > 0 && (h265->nalus[0].type == kH265Vps || h265->nalus[0].type == kH265Sps);
  }
  // A JPEG picture's first packet has offset 0; an H.263 one starts with the picture start code
  // (22 bits 0000 0000 0000 0000 1000 00; a GOB or slice start that also sets P does not).
  if (p.video_header.codec == kVideoCodecJPEG) return p.video_header.is_first_packet_in_frame;
  if (p.video_header.codec == kVideoCodecH263) {
    // The mask leaves out the two bits after the 22-bit code: a third byte of 0x82 gives 0x80 and
    // passes, 0x84 stays 0x84 and fails.
    return p.video_header.is_first_packet_in_frame && p.payload.size() >= 3 && p.payload[0] == 0 &&
           p.payload[1] == 0 && (p.payload[2] & 0xFC) == 0x80;
  }
  return false;
}

PacketBuffer::InsertResult PacketBuffer::InsertPacket(ReceivedVideoPacket packet) {
  InsertResult result;
  // Copied out because the packet is moved into the map before FindFrames needs its number.
  const int64_t seq = packet.seq_num;
  UpdateMissingPackets(seq, packet.receive_time_ms);
  if (HandedOut(seq)) return result;  // late duplicate
  if (packets_.count(seq)) return result;
  if (!first_seq_ever_) first_seq_ever_ = seq;
  // On overflow the whole buffer goes, but the arriving packet is still stored below.
  if (packets_.size() >= max_packets_) {
    packets_.clear();
    result.buffer_cleared = true;
  }
  // Kept apart from packets_ because the loss statistics need timestamps of packets that have
  // already left with their frames.
  recent_timestamps_[seq] = packet.timestamp;
  while (recent_timestamps_.size() > max_packets_) recent_timestamps_.erase(recent_timestamps_.begin());
  packets_.emplace(seq, std::move(packet));
  FindFrames(seq, &result);
  return result;
}

PacketBuffer::InsertResult PacketBuffer::InsertPadding(int64_t seq, int64_t now_ms) {
  InsertResult result;
  UpdateMissingPackets(seq, now_ms);
  if (HandedOut(seq) || packets_.count(seq)) return result;
  // A range of one number: a frame starting at seq + 1 then finds its predecessor handed out and
  // can be assembled.
  handed_out_[seq] = seq;
  while (handed_out_.size() > 512) handed_out_.erase(handed_out_.begin());
  FindFrames(seq + 1, &result);
  return result;
}

void PacketBuffer::FindFrames(int64_t seq, InsertResult* result) {
  // A new packet can complete its own frame or, by filling a hole, the frames after it.
  for (auto it = packets_.lower_bound(seq); it != packets_.end();) {
    if (!it->second.marker) {
      ++it;
      continue;
    }
    const int64_t marker_seq = it->first;
    auto frame = TryAssemble(marker_seq, result);
    if (!frame) break;
    ++result->frames_found;
    result->frames.push_back(std::move(*frame));
    // TryAssemble has taken the marker's node out of the map, so `it` is no longer valid and the
    // search resumes by number.
    it = packets_.upper_bound(marker_seq);
  }
}

std::optional<AssembledFrame> PacketBuffer::TryAssemble(int64_t marker_seq, InsertResult* result) {
  auto end = packets_.find(marker_seq);
  const uint32_t ts = end->second.timestamp;
  int64_t start = marker_seq;
  // With 10 at one timestamp and 11 to 13 at another, marker 13 walks back to start 11. The walk
  // ends at a hole as well as at a change of timestamp, so the start found here is not yet proven.
  while (true) {
    auto prev = packets_.find(start - 1);
    if (prev == packets_.end()) break;
    if (prev->second.timestamp != ts) break;
    start = start - 1;
  }
  const auto& first = packets_.at(start);
  // If the number before the start is unknown, the frame's own first packets may be the ones
  // missing. Such a frame waits unless its first packet shows that it opens a frame.
  const bool previous_known = packets_.count(start - 1) > 0 || HandedOut(start - 1) ||
                              (first_seq_ever_ && *first_seq_ever_ == start);
  if (!previous_known && !OpensFrame(first)) return std::nullopt;

  AssembledFrame frame;
  frame.first_seq_num = start;
  frame.last_seq_num = marker_seq;
  frame.timestamp = ts;
  frame.codec = first.video_header.codec;
  frame.first_receive_time_ms = first.receive_time_ms;
  if (frame.codec == kVideoCodecH265) {
    // An IRAP picture is a key frame: the tracker let its first packet in only after the
    // parameter sets it refers to had arrived. Parameter sets alone do not make one.
    bool irap = false;
    for (int64_t s = start; s <= marker_seq; ++s) {
      const auto* h265 = std::get_if<RTPVideoHeaderH265>(&packets_.at(s).video_header.video_type_header);
      if (!h265 || h265->nalus_length > kMaxNalusPerPacket - 1) break;
      for (size_t i = 0; i < h265->nalus_length; ++i) irap = irap || IsH265Irap(h265->nalus[i].type);
      if (irap) break;
    }
    frame.is_key_frame = irap;
    packets_.at(start).video_header.frame_type =
        irap ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  }
  for (int64_t s = start; s <= marker_seq; ++s) {
    // Extracting moves the packet out of the buffer without copying its payload; the numbers from
    // start to marker_seq were found present by the walk above.
    auto node = packets_.extract(s);
    auto& p = node.mapped();
    if (frame.codec != kVideoCodecH265 && p.video_header.frame_type == VideoFrameType::kVideoFrameKey) {
      frame.is_key_frame = true;
    }
    // The last packet that carries a size decides the frame's size.
    if (p.video_header.width && p.video_header.height && p.video_header.width != 0xFFFF) {
      frame.width = p.video_header.width;
      frame.height = p.video_header.height;
    }
    frame.last_receive_time_ms = std::max(frame.last_receive_time_ms, p.receive_time_ms);
    frame.packets.push_back(std::move(p));
  }
  if (!frame.packets.empty()) {
    frame.packets.front().video_header.is_first_packet_in_frame = true;
    frame.packets.back().video_header.is_last_packet_in_frame = true;
  }
  handed_out_[start] = marker_seq;
  while (handed_out_.size() > 512) handed_out_.erase(handed_out_.begin());
  if (frame.is_key_frame) {
    // The losses of the group this key frame closes, while they are still recorded.
    if (!missing_packets_.empty() && *missing_packets_.begin() < start) {
      UpdateGopStatistics(start - 1, &result->gop_stats);
    }
    // Nothing before a key frame is needed any more.
    ClearTo(start - 1);
  }
  return frame;
}

// Looks up the last range that starts at or before `seq`. With ranges 10 to 12 and 20 to 20, 11
// falls in the first and gives true, while 15 lies past its end and gives false.
bool PacketBuffer::HandedOut(int64_t seq) const {
  if (cleared_to_ && seq <= *cleared_to_) return true;
  auto it = handed_out_.upper_bound(seq);
  if (it == handed_out_.begin()) return false;
  --it;
  return seq >= it->first && seq <= it->second;
}

void PacketBuffer::AddRetransmissionSample(int64_t seq, int64_t now_ms) {
  auto it = missing_times_.find(seq);
  if (it == missing_times_.end()) return;
  retransmission_delays_.push_back(static_cast<int32_t>(now_ms - it->second));
  missing_times_.erase(it);
}

void PacketBuffer::UpdateMissingPackets(int64_t seq, int64_t now_ms) {
  if (!newest_inserted_seq_) {
    newest_inserted_seq_ = seq;
  } else if (seq > *newest_inserted_seq_) {
    // Bounds the work after a jump: from newest 100 to 5000 the limit is 4000, so 4000 to 4999 are
    // marked missing and 101 to 3999 are not.
    const int64_t old_limit = seq - kMaxMissingAge;
    for (auto it = missing_packets_.begin(); it != missing_packets_.end() && *it < old_limit;) {
      // A hole given up for its age still yields a sample, namely the time it has waited so far.
      AddRetransmissionSample(*it, now_ms);
      it = missing_packets_.erase(it);
    }
    for (int64_t s = std::max(*newest_inserted_seq_ + 1, old_limit); s < seq; ++s) {
      missing_packets_.insert(s);
      missing_times_[s] = now_ms;
    }
    newest_inserted_seq_ = seq;
  } else {
    // A number at or below the newest one closes its hole; the sample is taken only if it had been
    // marked missing.
    missing_packets_.erase(seq);
    AddRetransmissionSample(seq, now_ms);
  }
  if (retransmission_delays_.size() == kRetransmissionSamples) {
    int64_t sum = 0;
    for (int32_t d : retransmission_delays_) sum += d;
    // One batch of ten samples gives one update: the whole-number mean, capped at 2000 ms.
    const int32_t average = static_cast<int32_t>(
        std::min<int64_t>(sum / static_cast<int64_t>(kRetransmissionSamples), kMaxRetransmissionDelayMs));
    if (timing_) timing_->SetRetransmissionDelay(average);
  }
  // A step past ten samples discards them without a measurement.
  if (retransmission_delays_.size() >= kRetransmissionSamples) retransmission_delays_.clear();
}

void PacketBuffer::UpdateGopStatistics(int64_t start_seq, GopStatistics* stats) const {
  if (missing_packets_.empty()) return;
  const int64_t oldest_missing = *missing_packets_.begin();
  stats->oldest_missing_seq = static_cast<uint16_t>(oldest_missing);
  std::optional<uint32_t> group_ts;
  int32_t present = 0, empty = 0;
  auto close_group = [&] {
    stats->packets_received += present;
    stats->packets_missed += empty;
    if (group_ts) {
      ++stats->frames;
      if (empty == 0) {
        ++stats->completed_frames;
      } else {
        ++stats->damaged_frames;
      }
    }
    present = empty = 0;
  };
  // Walks backwards, so a hole is charged to the later frame whose packets were just counted. With
  // 10 the oldest missing, 11 and 12 one frame, 13 missing, and 14 and 15 another, starting at 15
  // gives one damaged and one completed frame, 4 packets received and 1 missed, 20 percent lost.
  // The oldest missing number itself is not counted.
  for (int64_t s = start_seq; s > oldest_missing; --s) {
    auto it = recent_timestamps_.find(s);
    if (it == recent_timestamps_.end() || missing_packets_.count(s)) {
      ++empty;
      continue;
    }
    if (!group_ts || *group_ts != it->second) {
      close_group();
      group_ts = it->second;
    }
    ++present;
  }
  // The loop closes a group only when the next timestamp turns up, so the last one is still open
  // here.
  close_group();
  if (stats->packets_missed >= 1) {
    const double lost = stats->packets_missed * 100.0 / (stats->packets_received + stats->packets_missed);
    RTC_LOG(LS_WARNING) << "[jb] frames dropped:" << stats->frames << ", completed:" << stats->completed_frames
                        << ", damaged:" << stats->damaged_frames << ", packets recved:" << stats->packets_received
                        << ", missed:" << stats->packets_missed << ", lost:" << lost << "%%";
  }
}

void PacketBuffer::ClearTo(int64_t seq_num) {
  packets_.erase(packets_.begin(), packets_.upper_bound(seq_num));
  missing_packets_.erase(missing_packets_.begin(), missing_packets_.upper_bound(seq_num));
  missing_times_.erase(missing_times_.begin(), missing_times_.upper_bound(seq_num));
  // The limit only moves forward; from then on HandedOut rejects numbers up to it, even those
  // whose ranges have been trimmed.
  if (!cleared_to_ || *cleared_to_ < seq_num) cleared_to_ = seq_num;
}

void PacketBuffer::Clear() {
  packets_.clear();
  // The next packet starts the stream afresh (it may come from another sender, with other
  // sequence numbers); the receiver drops frames until a key frame.
  first_seq_ever_.reset();
  handed_out_.clear();
  cleared_to_.reset();
  recent_timestamps_.clear();
  // Without this, a new stream starting at a higher number would have the distance from the old
  // one recorded as holes.
  newest_inserted_seq_.reset();
  missing_packets_.clear();
  missing_times_.clear();
  retransmission_delays_.clear();
}

}  // namespace webrtc::video_coding
