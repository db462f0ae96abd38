#include "engine/modules/rtp_rtcp/source/rtp_packet_history.h"

namespace webrtc {

void RtpPacketHistory::PutRtpPacket(const RtpPacketToSend& packet, int64_t send_time_ms) {
  if (!packet.allow_retransmission) return;
  const uint16_t seq = packet.SequenceNumber();
  packets_.insert_or_assign(seq, Stored{packet, send_time_ms});
  order_[next_order_++] = seq;
  while (packets_.size() > max_packets_ && !order_.empty()) {
    auto oldest = order_.begin();
    packets_.erase(oldest->second);
    order_.erase(oldest);
  }
  // Sequence numbers wrap: drop order entries that no longer name a stored packet.
  while (order_.size() > max_packets_ * 2) order_.erase(order_.begin());
}

std::optional<RtpPacketToSend> RtpPacketHistory::GetPacketAndMarkAsPending(uint16_t seq,
                                                                           int64_t now_ms,
                                                                           int64_t rtt_ms) {
  auto it = packets_.find(seq);
  if (it == packets_.end()) return std::nullopt;
  Stored& s = it->second;
  if (s.last_resend_ms >= 0 && now_ms - s.last_resend_ms < rtt_ms) return std::nullopt;
  s.last_resend_ms = now_ms;
  return s.packet;
}

}  // namespace webrtc
