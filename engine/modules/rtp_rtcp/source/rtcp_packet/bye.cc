/*
 * Converts BYE messages between a split-off packet and struct form, where the first SSRC is the
 * sender and the rest are CSRCs.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/bye.h"

namespace webrtc::rtcp {

std::optional<Bye> Bye::Parse(const CommonHeader& h) {
  if (h.type() != kPacketType) return std::nullopt;
  auto p = h.payload();
  // A count of zero is accepted and leaves sender_ssrc at 0.
  const size_t ssrcs = h.count();
  if (p.size() < 4 * ssrcs) return std::nullopt;
  Bye bye;
  for (size_t i = 0; i < ssrcs; ++i) {
    const uint32_t ssrc = Read32(&p[4 * i]);
    if (i == 0) {
      bye.sender_ssrc = ssrc;
    } else {
      bye.csrcs.push_back(ssrc);
    }
  }
  const size_t pos = 4 * ssrcs;
  // Bytes after the SSRC list mean a reason is present; a zero-length reason reads the same as
  // none.
  if (p.size() > pos) {
    const size_t len = p[pos];
    if (p.size() - pos - 1 < len) return std::nullopt;
    bye.reason.assign(p.begin() + pos + 1, p.begin() + pos + 1 + len);
  }
  return bye;
}

void Bye::Build(std::vector<uint8_t>* out) const {
  // The count field has 5 bits, so the sender plus 30 CSRCs fill its maximum of 31.
  const size_t n = std::min<size_t>(csrcs.size(), 30);
  const size_t start = BeginPacket(out, static_cast<uint8_t>(n + 1), kPacketType);
  Put32(out, sender_ssrc);
  for (size_t i = 0; i < n; ++i) Put32(out, csrcs[i]);
  if (!reason.empty()) {
    const size_t len = std::min<size_t>(reason.size(), 255);
    Put8(out, static_cast<uint8_t>(len));
    out->insert(out->end(), reason.begin(), reason.begin() + len);
  }
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
