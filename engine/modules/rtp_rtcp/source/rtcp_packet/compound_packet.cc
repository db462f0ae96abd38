/*
 * Splits a compound RTCP buffer into packets and sorts them by type into the vectors of one
 * struct. CommonHeader finds each packet's bounds, then the matching message type parses the
 * payload. A bad header fails the whole buffer, while a bad body loses only that message.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"

namespace webrtc::rtcp {
namespace {

template <typename T>
void Add(const CommonHeader& h, std::vector<T>* to) {
  if (auto m = T::Parse(h)) to->push_back(std::move(*m));
}

}  // namespace

std::optional<CompoundPacket> CompoundPacket::Parse(std::span<const uint8_t> buffer) {
  CompoundPacket c;
  size_t pos = 0;
  if (buffer.empty()) return std::nullopt;
  while (pos < buffer.size()) {
    auto h = CommonHeader::Parse(buffer.subspan(pos));
    if (!h) return std::nullopt;
    switch (h->type()) {
      case SenderReport::kPacketType: Add(*h, &c.sender_reports); break;
      case ReceiverReport::kPacketType: Add(*h, &c.receiver_reports); break;
      case Sdes::kPacketType: Add(*h, &c.sdes); break;
      case Bye::kPacketType: Add(*h, &c.byes); break;
      // Nack and TransportFeedback share this packet type, so the format field picks the parser;
      // other formats are dropped.
      case Nack::kPacketType:
        if (h->fmt() == Nack::kFeedbackMessageType) Add(*h, &c.nacks);
        if (h->fmt() == TransportFeedback::kFeedbackMessageType) Add(*h, &c.transport_feedbacks);
        break;
      case Pli::kPacketType:
        if (h->fmt() == Pli::kFeedbackMessageType) Add(*h, &c.plis);
        if (h->fmt() == Fir::kFeedbackMessageType) Add(*h, &c.firs);
        if (h->fmt() == Remb::kFeedbackMessageType) Add(*h, &c.rembs);
        break;
      case ExtendedReports::kPacketType: Add(*h, &c.extended_reports); break;
      default: break;
    }
    // A parsed header spans at least 4 bytes, so the loop always advances.
    pos += h->packet_size();
  }
  return c;
}

bool IsRtcpPacket(std::span<const uint8_t> p) {
  // In RTP the second byte holds marker and payload type: marker with type 96 gives 224, just
  // outside the range.
  return p.size() >= CommonHeader::kHeaderSize && (p[0] >> 6) == 2 && p[1] >= 192 && p[1] <= 223;
}

}  // namespace webrtc::rtcp
