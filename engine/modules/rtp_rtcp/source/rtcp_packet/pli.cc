/*
 * Converts a picture loss indication, which is just two SSRCs, to and from the wire.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/pli.h"

namespace webrtc::rtcp {

std::optional<Pli> Pli::Parse(const CommonHeader& h) {
  auto p = h.payload();
  // Bytes beyond the two SSRCs are tolerated and ignored.
  if (h.type() != kPacketType || h.fmt() != kFeedbackMessageType || p.size() < 8) {
    return std::nullopt;
  }
  return Pli{Read32(&p[0]), Read32(&p[4])};
}

void Pli::Build(std::vector<uint8_t>* out) const {
  const size_t start = BeginPacket(out, kFeedbackMessageType, kPacketType);
  Put32(out, sender_ssrc);
  Put32(out, media_ssrc);
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
