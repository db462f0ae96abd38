#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "engine/modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

// Spreads packets over time at a multiple of the target rate (5 x max(target, 384 kbit/s), 25 x
// in network detection mode "1"), retransmissions first, so that a key frame does not leave as
// one burst. Owns no thread or clock: the owner calls Process
// with the time, often (every few ms), and the sender callback puts packets on the wire.
class PacedSender {
 public:
  static constexpr int kPacingFactor = 5;
  static constexpr int kHighLossPacingFactor = 25;
  static constexpr int64_t kMinPacingKbps = 384;
  static constexpr int64_t kMaxQueueTimeMs = 2000;

  using SendPacket = std::function<void(RtpPacketToSend packet)>;
  // Reads "MRTC.Network.Detection.Mode" once.
  explicit PacedSender(SendPacket send);

  void SetPacingRate(uint32_t target_bps);
  uint32_t pacing_bps() const { return pacing_bps_; }
  const std::string& net_mode() const { return net_mode_; }
  void EnqueuePacket(RtpPacketToSend packet, int64_t now_ms);
  void Process(int64_t now_ms);

  size_t queue_size() const { return media_.size() + retransmissions_.size(); }
  int64_t OldestQueueTimeMs(int64_t now_ms) const;

 private:
  struct Queued {
    RtpPacketToSend packet;
    int64_t enqueue_ms;
  };

  SendPacket send_;
  const std::string net_mode_;
  uint32_t pacing_bps_ = 2500000;
  int64_t budget_bytes_ = 0;
  int64_t last_process_ms_ = -1;
  std::deque<Queued> retransmissions_;
  std::deque<Queued> media_;
};

}  // namespace webrtc
