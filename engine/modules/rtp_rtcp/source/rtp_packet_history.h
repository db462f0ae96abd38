#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

// The sent media packets kept for retransmission, by sequence number, for a bounded number
// of packets. A NACK for a packet sent more than 2.5 s ago is ignored; resends are spaced by
// 20 ms (half an RTT after the third), except in network detection mode "1". Single-threaded.
class RtpPacketHistory {
 public:
  static constexpr size_t kDefaultMaxPackets = 600;
  static constexpr int64_t kMaxNackLifeMs = 2500;
  static constexpr int64_t kMinResendSpacingMs = 20;

  // Process-wide: retransmissions marked sent and the sum of the time they were pending.
  struct PendingStatistics {
    std::atomic<uint64_t> count{0};
    std::atomic<uint64_t> sum_ms{0};
  };
  static PendingStatistics& pending_statistics();

  // Reads "MRTC.Network.Detection.Mode" once.
  explicit RtpPacketHistory(size_t max_packets = kDefaultMaxPackets);

  void PutRtpPacket(const RtpPacketToSend& packet, int64_t send_time_ms);
  // The packet to resend (marked pending), or nullopt when it is gone, too old, pending or too
  // recently sent. `rtt_ms` is -1 while unknown.
  std::optional<RtpPacketToSend> GetPacketAndMarkAsPending(uint16_t seq, int64_t now_ms, int64_t rtt_ms);
  // A retransmission of `seq` left: it is sent again, no longer pending.
  void MarkPacketAsSent(uint16_t seq, int64_t now_ms);
  // The retransmission taken for `seq` will not be sent (the rate limit refused it): the packet
  // is available to a later NACK again.
  void ClearPending(uint16_t seq);

  enum class PacketState { kNone, kPending, kAvailable };
  // Whether `seq` could be resent now (with the spacing check applied).
  PacketState GetPacketState(uint16_t seq, int64_t now_ms, int64_t rtt_ms) const;

  // How often `seq` was resent so far (0 when not stored).
  int TimesRetransmitted(uint16_t seq) const {
    auto it = packets_.find(seq);
    return it == packets_.end() ? 0 : it->second.times_retransmitted;
  }
  size_t size() const { return packets_.size(); }
  const std::string& net_mode() const { return net_mode_; }

 private:
  struct Stored {
    RtpPacketToSend packet;
    std::optional<int64_t> send_time_ms;
    int times_retransmitted = 0;
    bool pending = false;
    std::optional<int64_t> pending_since_ms_;
  };
  bool VerifyRtt(const Stored& stored, int64_t now_ms, int64_t rtt_ms) const;

  const size_t max_packets_;
  const std::string net_mode_;
  std::map<uint16_t, Stored> packets_;
  std::map<uint64_t, uint16_t> order_;  // insertion order -> seq
  uint64_t next_order_ = 0;
};

}  // namespace webrtc
