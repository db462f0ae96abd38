#include "cindra_core/source/lastmile/lastmile_reply.h"

#include <cstring>

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v >> 16));
  Put16(p + 2, static_cast<uint16_t>(v));
}

}  // namespace

std::optional<LastmileReply> LastmileReply::Parse(const uint8_t* data, size_t size) {
  if (!data || size < kMinSize) return std::nullopt;
  LastmileReply r;
  r.version = Be16(data + 12);
  r.type = data[16];
  r.prob = Be16(data + 18);
  r.ack_seq = Be16(data + 20);
  r.ackts = Be32(data + 24);
  r.sendts = Be32(data + 28);
  r.address = Be32(data + 32);
  r.port = Be16(data + 36);
  return r;
}

void LastmileProbeHeader::Write(uint8_t* out, uint64_t token, uint16_t seq, uint8_t window_s, uint32_t send_ms,
                                uint32_t uplink, uint32_t downlink) {
  memset(out, 0, kSize);
  memcpy(out, "MRTC", 4);
  Put32(out + 4, static_cast<uint32_t>(token >> 32));
  Put32(out + 8, static_cast<uint32_t>(token));
  Put16(out + 12, 1);
  Put16(out + 14, seq);
  out[16] = 0;
  out[17] = window_s;
  Put32(out + 20, send_ms);
  Put32(out + 24, uplink);
  Put32(out + 28, downlink);
}
