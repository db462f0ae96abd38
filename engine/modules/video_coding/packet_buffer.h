#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format_video_header.h"

namespace webrtc::video_coding {

// One received media packet after depacketization.
struct ReceivedVideoPacket {
  int64_t seq_num = 0;  // unwrapped
  uint32_t timestamp = 0;
  bool marker = false;
  RTPVideoHeader video_header;
  std::vector<uint8_t> payload;  // as the depacketizer gave it
  int64_t receive_time_ms = 0;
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
};

// Collects packets until a whole frame is present: every sequence number from the frame's
// first packet to its marker packet, where the first packet is the one after another frame's
// packet (or after the last frame handed out, or one that opens with a parameter set). Lives
// on the receiver's sequence.
class PacketBuffer {
 public:
  explicit PacketBuffer(size_t max_packets = 2048) : max_packets_(max_packets) {}

  struct InsertResult {
    std::vector<AssembledFrame> frames;
    bool buffer_cleared = false;  // overflow: the receiver needs a key frame
  };
  InsertResult InsertPacket(ReceivedVideoPacket packet);
  // Forgets everything up to and including `seq_num`.
  void ClearTo(int64_t seq_num);
  void Clear();
  size_t size() const { return packets_.size(); }

 private:
  std::optional<AssembledFrame> TryAssemble(int64_t marker_seq);
  static bool OpensFrame(const ReceivedVideoPacket& packet);
  bool HandedOut(int64_t seq) const;

  const size_t max_packets_;
  std::map<int64_t, ReceivedVideoPacket> packets_;
  // Frames may complete out of order (a hole in an earlier one waits for its resend), so
  // what was handed out is kept as ranges: first -> last sequence number.
  std::map<int64_t, int64_t> handed_out_;
  std::optional<int64_t> cleared_to_;
  std::optional<int64_t> first_seq_ever_;
};

}  // namespace webrtc::video_coding
