/*
 * Converts the bitrate estimate and its SSRC list to and from the wire, where the rate is an
 * 18-bit mantissa shifted by a 6-bit exponent.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/remb.h"

namespace webrtc::rtcp {

std::optional<Remb> Remb::Parse(const CommonHeader& h) {
  auto p = h.payload();
  if (h.type() != kPacketType || h.fmt() != kFeedbackMessageType || p.size() < 16 ||
      p[8] != 'R' || p[9] != 'E' || p[10] != 'M' || p[11] != 'B') {
    return std::nullopt;
  }
  const size_t count = p[12];
  if (p.size() < 16 + 4 * count) return std::nullopt;
  Remb remb;
  remb.sender_ssrc = Read32(&p[0]);
  const uint8_t exponent = p[13] >> 2;
  // The low two bits of byte 13 are the mantissa's top bits; the upper six were the exponent.
  const uint64_t mantissa = (uint64_t{p[13] & 0x03u} << 16) | Read16(&p[14]);
  remb.bitrate_bps = mantissa << exponent;
  // Shifting back exposes bits lost off the top of 64, since the exponent can reach 63.
  if ((remb.bitrate_bps >> exponent) != mantissa) return std::nullopt;  // overflow
  for (size_t i = 0; i < count; ++i) remb.ssrcs.push_back(Read32(&p[16 + 4 * i]));
  return remb;
}

void Remb::Build(std::vector<uint8_t>* out) const {
  const size_t start = BeginPacket(out, kFeedbackMessageType, kPacketType);
  Put32(out, sender_ssrc);
  Put32(out, 0);
  out->insert(out->end(), {'R', 'E', 'M', 'B'});
  const size_t n = std::min<size_t>(ssrcs.size(), 255);
  uint64_t mantissa = bitrate_bps;
  uint8_t exponent = 0;
  // Halves until the value fits 18 bits, so rates round down: 1000001 becomes 250000 with exponent
  // 2, read back as 1000000.
  while (mantissa > 0x3FFFF) {
    mantissa >>= 1;
    ++exponent;
  }
  Put8(out, static_cast<uint8_t>(n));
  Put8(out, static_cast<uint8_t>((exponent << 2) | (mantissa >> 16)));
  Put16(out, static_cast<uint16_t>(mantissa));
  for (size_t i = 0; i < n; ++i) Put32(out, ssrcs[i]);
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
