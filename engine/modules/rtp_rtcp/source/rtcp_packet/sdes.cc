#include "engine/modules/rtp_rtcp/source/rtcp_packet/sdes.h"

namespace webrtc::rtcp {

std::optional<Sdes> Sdes::Parse(const CommonHeader& h) {
  if (h.type() != kPacketType) return std::nullopt;
  auto p = h.payload();
  Sdes sdes;
  size_t pos = 0;
  for (size_t c = 0; c < h.count(); ++c) {
    // The padding after a chunk's items may run to past the payload.
    if (pos > p.size() || p.size() - pos < 4) return std::nullopt;
    Chunk chunk;
    chunk.ssrc = Read32(&p[pos]);
    pos += 4;
    while (true) {
      if (pos >= p.size()) return std::nullopt;
      const uint8_t type = p[pos];
      if (type == 0) {  // end of items: skip to the next 32-bit boundary
        pos = (pos + 4) & ~size_t{3};
        break;
      }
      if (p.size() - pos < 2) return std::nullopt;
      const size_t len = p[pos + 1];
      if (p.size() - pos - 2 < len) return std::nullopt;
      if (type == kCname) chunk.cname.assign(p.begin() + pos + 2, p.begin() + pos + 2 + len);
      pos += 2 + len;
    }
    sdes.chunks.push_back(std::move(chunk));
  }
  return sdes;
}

void Sdes::Build(std::vector<uint8_t>* out) const {
  const size_t n = std::min<size_t>(chunks.size(), 31);
  const size_t start = BeginPacket(out, static_cast<uint8_t>(n), kPacketType);
  for (size_t i = 0; i < n; ++i) {
    const size_t chunk_start = out->size();
    Put32(out, chunks[i].ssrc);
    const size_t len = std::min<size_t>(chunks[i].cname.size(), 255);
    Put8(out, kCname);
    Put8(out, static_cast<uint8_t>(len));
    out->insert(out->end(), chunks[i].cname.begin(), chunks[i].cname.begin() + len);
    // At least one null octet ends the list, then pad the chunk to 32 bits.
    do {
      out->push_back(0);
    } while ((out->size() - chunk_start) % 4 != 0);
  }
  FinishPacket(out, start);
}

}  // namespace webrtc::rtcp
