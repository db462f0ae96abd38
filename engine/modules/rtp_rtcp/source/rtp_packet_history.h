#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "engine/modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

// The sent media packets kept for retransmission, by sequence number, for a bounded number
// of packets. A packet is resent at most once per RTT. Single-threaded.
class RtpPacketHistory {
 public:
  static constexpr size_t kDefaultMaxPackets = 600;

  explicit RtpPacketHistory(size_t max_packets = kDefaultMaxPackets) : max_packets_(max_packets) {}

  void PutRtpPacket(const RtpPacketToSend& packet, int64_t send_time_ms);
  // The packet to resend, or nullopt when it is gone or was resent less than `rtt_ms` ago.
  std::optional<RtpPacketToSend> GetPacketAndMarkAsPending(uint16_t seq, int64_t now_ms,
                                                           int64_t rtt_ms);
  size_t size() const { return packets_.size(); }

 private:
  struct Stored {
    RtpPacketToSend packet;
    int64_t send_time_ms;
    int64_t last_resend_ms = -1;
  };
  const size_t max_packets_;
  std::map<uint16_t, Stored> packets_;
  std::map<uint64_t, uint16_t> order_;  // insertion order -> seq
  uint64_t next_order_ = 0;
};

}  // namespace webrtc
