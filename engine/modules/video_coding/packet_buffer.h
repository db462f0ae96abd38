#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format_video_header.h"

namespace webrtc {
class VCMTiming;
}

namespace webrtc::video_coding {

// NACK state of the oldest missing packet of a group of pictures.
struct NackInfo {
  uint16_t seq_num = 0;
  int64_t max_nack_interval_ms = 0;
  int64_t elapsed_ms = 0;
  int32_t retries = 0;
};

// Loss figures of the group of pictures that ends before a newly completed key frame.
struct GopStatistics {
  int32_t frames = 0;
  int32_t completed_frames = 0;
  int32_t damaged_frames = 0;
  int32_t packets_received = 0;
  int32_t packets_missed = 0;
  uint16_t oldest_missing_seq = 0;
};

// One received media packet after depacketization.
struct ReceivedVideoPacket {
  int64_t seq_num = 0;  // unwrapped
  uint32_t timestamp = 0;
  bool marker = false;
  RTPVideoHeader video_header;
  std::vector<uint8_t> payload;  // as the depacketizer gave it
  int64_t receive_time_ms = 0;
  int times_nacked = 0;
  std::optional<uint32_t> decoding_time;     // ms, from the decoding-timestamp extension
  std::optional<uint32_t> composition_time;  // ms, from the video-composition-time extension
};

// The packets of one complete frame, in sequence order.
struct AssembledFrame {
  int64_t first_seq_num = 0;
  int64_t last_seq_num = 0;
  uint32_t timestamp = 0;
  bool is_key_frame = false;
  uint16_t width = 0;
  uint16_t height = 0;
  VideoCodecType codec = kVideoCodecGeneric;
  int64_t first_receive_time_ms = 0;
  int64_t last_receive_time_ms = 0;
  std::vector<ReceivedVideoPacket> packets;
  // Filled by the receiver: picture id and the ids of the frames it needs decoded first.
  int64_t id = 0;
  std::vector<int64_t> references;
  int nacked_packets = 0;
  int32_t frames_found = 0;
  GopStatistics gop_stats;
  NackInfo nack_info;
  int64_t flv_pts_ms = 0;
  int64_t flv_dts_ms = 0;
  bool has_flv_timestamps = false;
};

// Collects packets until a whole frame is present: every sequence number from the frame's
// first packet to its marker packet, where the first packet is the one after another frame's
// packet (or after the last frame handed out, or one that opens with a parameter set). Also
// measures how long missing packets take to arrive (fed to the timing as the retransmission
// delay) and the losses of each group of pictures. Lives on the receiver's sequence: the
// receive stream calls it under its lock.
class PacketBuffer {
 public:
  static constexpr int64_t kMaxMissingAge = 1000;  // sequence numbers
  static constexpr size_t kRetransmissionSamples = 10;
  static constexpr int32_t kMaxRetransmissionDelayMs = 2000;

  explicit PacketBuffer(size_t max_packets = 2048) : max_packets_(max_packets) {}

  struct InsertResult {
    std::vector<AssembledFrame> frames;
    bool buffer_cleared = false;  // overflow: the receiver needs a key frame
    int32_t frames_found = 0;
    NackInfo nack_info;
    GopStatistics gop_stats;
  };
  // The measured retransmission delay goes there; not owned, set before the first packet.
  void SetTiming(VCMTiming* timing) { timing_ = timing; }
  InsertResult InsertPacket(ReceivedVideoPacket packet);
  // A packet without payload took `seq_num`: frames after it can start there.
  InsertResult InsertPadding(int64_t seq_num, int64_t now_ms);
  // Forgets everything up to and including `seq_num`.
  void ClearTo(int64_t seq_num);
  void Clear();
  size_t size() const { return packets_.size(); }
  size_t missing_count() const { return missing_packets_.size(); }

 private:
  std::optional<AssembledFrame> TryAssemble(int64_t marker_seq, InsertResult* result);
  // The frames that packets from `seq` on complete.
  void FindFrames(int64_t seq, InsertResult* result);
  static bool OpensFrame(const ReceivedVideoPacket& packet);
  bool HandedOut(int64_t seq) const;
  void UpdateMissingPackets(int64_t seq, int64_t now_ms);
  void AddRetransmissionSample(int64_t seq, int64_t now_ms);
  void UpdateGopStatistics(int64_t start_seq, GopStatistics* stats) const;

  const size_t max_packets_;
  VCMTiming* timing_ = nullptr;
  std::map<int64_t, ReceivedVideoPacket> packets_;
  // Frames may complete out of order (a hole in an earlier one waits for its resend), so
  // what was handed out is kept as ranges: first -> last sequence number.
  std::map<int64_t, int64_t> handed_out_;
  std::optional<int64_t> cleared_to_;
  std::optional<int64_t> first_seq_ever_;
  std::optional<int64_t> newest_inserted_seq_;
  std::set<int64_t> missing_packets_;
  std::map<int64_t, int64_t> missing_times_;  // seq -> ms at which it was marked missing
  std::list<int32_t> retransmission_delays_;
  std::map<int64_t, uint32_t> recent_timestamps_;  // RTP timestamp of every recent packet
};

}  // namespace webrtc::video_coding
