/*
 * Frames every RTCP packet: Parse bounds one packet and strips its padding, and the Begin/Finish
 * pair wraps a body being written. BeginPacket returns the start offset that FinishPacket needs.
 */
#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"

namespace webrtc::rtcp {

std::optional<CommonHeader> CommonHeader::Parse(std::span<const uint8_t> b) {
  if (b.size() < kHeaderSize || (b[0] >> 6) != 2) return std::nullopt;
  CommonHeader h;
  const bool padding = (b[0] & 0x20) != 0;
  h.count_or_format_ = b[0] & 0x1F;
  h.packet_type_ = b[1];
  // The field counts words minus one, so 0 means 4 bytes and 6 means 28.
  const size_t size = (size_t{Read16(&b[2])} + 1) * 4;
  if (size > b.size()) return std::nullopt;
  size_t payload = size - kHeaderSize;
  if (padding) {
    if (payload == 0) return std::nullopt;
    // The last padding byte gives the padding length, itself included, so zero is invalid and it
    // may not reach into the header.
    const uint8_t pad = b[size - 1];
    if (pad == 0 || pad > payload) return std::nullopt;
    payload -= pad;
  }
  h.payload_ = b.subspan(kHeaderSize, payload);
  h.packet_size_ = size;
  return h;
}

size_t BeginPacket(std::vector<uint8_t>* out, uint8_t count_or_format, uint8_t packet_type) {
  const size_t start = out->size();
  out->push_back(static_cast<uint8_t>(0x80 | (count_or_format & 0x1F)));
  out->push_back(packet_type);
  // Placeholder for the length.
  Put16(out, 0);
  return start;
}

// Zero-fills to a word boundary without setting the padding bit; a BYE reason relies on this. It
// must run before the length is computed.
void FinishPacket(std::vector<uint8_t>* out, size_t start) {
  while ((out->size() - start) % 4 != 0) out->push_back(0);
  const uint16_t words = static_cast<uint16_t>((out->size() - start) / 4 - 1);
  (*out)[start + 2] = static_cast<uint8_t>(words >> 8);
  (*out)[start + 3] = static_cast<uint8_t>(words);
}

}  // namespace webrtc::rtcp
