/*
 * Expands NACK pairs into a flat list of sequence numbers and packs such a list back into pairs.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/nack.h"

namespace webrtc::rtcp {

std::optional<Nack> Nack::Parse(const CommonHeader& h) {
  auto p = h.payload();
  if (h.type() != kPacketType || h.fmt() != kFeedbackMessageType || p.size() < 12 ||
      (p.size() - 8) % 4 != 0) {
    return std::nullopt;
  }
  Nack nack;
  nack.sender_ssrc = Read32(&p[0]);
  nack.media_ssrc = Read32(&p[4]);
  for (size_t pos = 8; pos + 4 <= p.size(); pos += 4) {
    const uint16_t pid = Read16(&p[pos]);
    const uint16_t blp = Read16(&p[pos + 2]);
    nack.packet_ids.push_back(pid);
    for (int bit = 0; bit < 16; ++bit) {
      // Bit n stands for pid + n + 1, wrapping at 16 bits: pid 100 with blp 5 yields 100, 101 and
      // 103.
      if (blp & (1 << bit)) nack.packet_ids.push_back(static_cast<uint16_t>(pid + bit + 1));
    }
  }
  return nack;
}

void Nack::Build(std::vector<uint8_t>* out) const {
  const size_t start = BeginPacket(out, kFeedbackMessageType, kPacketType);
  Put32(out, sender_ssrc);
  Put32(out, media_ssrc);
  size_t i = 0;
  while (i < packet_ids.size()) {
    const uint16_t pid = packet_ids[i++];
    uint16_t blp = 0;
    while (i < packet_ids.size()) {
      const uint16_t diff = static_cast<uint16_t>(packet_ids[i] - pid);
      // Packing follows list order. For 100, 101, 103, 120 the first pair takes three ids and 120,
      // 20 away, opens another; a duplicate or an earlier number also opens a new pair.
      if (diff == 0 || diff > 16) break;
      blp |= static_cast<uint16_t>(1 << (diff - 1));
      ++i;
    }
    Put16(out, pid);
    Put16(out, blp);
  }
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
