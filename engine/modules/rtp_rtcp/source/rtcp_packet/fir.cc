/*
 * Converts full intra requests to and from the wire, one 8-byte entry per requested SSRC.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/fir.h"

namespace webrtc::rtcp {

std::optional<Fir> Fir::Parse(const CommonHeader& h) {
  auto p = h.payload();
  // Two SSRCs and at least one whole entry are required: 16 or 24 bytes pass, 20 does not.
  if (h.type() != kPacketType || h.fmt() != kFeedbackMessageType || p.size() < 16 ||
      (p.size() - 8) % 8 != 0) {
    return std::nullopt;
  }
  Fir fir;
  fir.sender_ssrc = Read32(&p[0]);
  // Starts at 8 because the media SSRC at offset 4 is not kept.
  for (size_t pos = 8; pos + 8 <= p.size(); pos += 8) {
    fir.requests.push_back({Read32(&p[pos]), p[pos + 4]});
  }
  return fir;
}

void Fir::Build(std::vector<uint8_t>* out) const {
  const size_t start = BeginPacket(out, kFeedbackMessageType, kPacketType);
  Put32(out, sender_ssrc);
  Put32(out, 0);
  for (const auto& r : requests) {
    Put32(out, r.ssrc);
    Put8(out, r.seq_nr);
    Put24(out, 0);
  }
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
