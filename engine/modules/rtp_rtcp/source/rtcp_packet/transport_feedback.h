#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

// Transport-wide congestion control feedback (draft-holmer-rmcat-transport-wide-cc-
// extensions-01 section 3.1), RTPFB (PT 205) FMT 15:
// | sender SSRC | media SSRC | base seq(16) | status count(16) |
// | reference time(24, signed, 64 ms) | feedback packet count(8) |
// | packet chunks (16 bits each) ... | receive deltas (1 or 2 bytes, 250 us) ... |
// A chunk is a run length (0 S(2) length(13)) or a status vector (1 0 fourteen 1-bit
// symbols, or 1 1 seven 2-bit symbols); symbols: 0 not received, 1 small delta, 2 large delta.
class TransportFeedback {
 public:
  static constexpr uint8_t kPacketType = 205;
  static constexpr uint8_t kFeedbackMessageType = 15;
  static constexpr int64_t kDeltaUs = 250;
  static constexpr int64_t kBaseTimeUs = 64000;

  struct ReceivedPacket {
    uint16_t sequence_number;
    int64_t arrival_time_us;  // base time + deltas
  };

  uint32_t sender_ssrc = 0;
  uint32_t media_ssrc = 0;
  uint8_t feedback_sequence = 0;

  // Starts feedback at `base_sequence`; reference time from the first arrival.
  void SetBase(uint16_t base_sequence, int64_t reference_time_us);
  // Packets must come in sequence order, each at most 0x7FFF after the previous; false when
  // the delta does not fit 16 bits or the order is broken.
  bool AddReceivedPacket(uint16_t sequence_number, int64_t arrival_time_us);

  uint16_t base_sequence() const { return base_sequence_; }
  uint16_t packet_status_count() const { return status_count_; }
  int64_t base_time_us() const { return int64_t{reference_time_} * kBaseTimeUs; }
  const std::vector<ReceivedPacket>& received_packets() const { return received_; }

  static std::optional<TransportFeedback> Parse(const CommonHeader& header);
  void Build(std::vector<uint8_t>* out) const;

 private:
  uint16_t base_sequence_ = 0;
  uint16_t status_count_ = 0;
  int32_t reference_time_ = 0;  // 24-bit signed, 64 ms units
  int64_t last_time_us_ = 0;
  std::vector<ReceivedPacket> received_;
  std::vector<uint8_t> symbols_;   // per packet since base: 0, 1 or 2
  std::vector<int16_t> deltas_;    // per received packet, 250 us units
};

}  // namespace webrtc::rtcp
