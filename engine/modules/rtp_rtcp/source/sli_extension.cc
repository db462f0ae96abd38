#include "engine/modules/rtp_rtcp/source/sli_extension.h"

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
uint16_t Get16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

void SliExtension::Write(std::span<uint8_t, kValueSizeBytes> out, const SliRecord& r) {
  uint8_t* p = out.data();
  Put16(p, r.source);
  Put16(p + 2, r.ffdelay);
  Put16(p + 4, r.join);
  p[6] = r.cpu;
  p[7] = r.mem;
  for (int i = 0; i < 4; ++i) {
    Put16(p + 8 + 2 * i, r.watch[i]);
    Put16(p + 16 + 2 * i, r.phone[i]);
  }
}

bool SliExtension::Parse(std::span<const uint8_t> payload, SliRecord* r) {
  if (payload.size() != kValueSizeBytes) {
    RTC_LOG(LS_VERBOSE) << "[sli:w2p] extension parse error";
    return false;
  }
  const uint8_t* p = payload.data();
  r->source = Get16(p);
  r->ffdelay = Get16(p + 2);
  r->join = Get16(p + 4);
  r->cpu = p[6];
  r->mem = p[7];
  for (int i = 0; i < 4; ++i) {
    r->watch[i] = Get16(p + 8 + 2 * i);
    r->phone[i] = Get16(p + 16 + 2 * i);
  }
  RTC_LOG(LS_VERBOSE) << "[sli:w2p] ffdelay:" << r->ffdelay << " join:" << r->join << " cpu:" << int(r->cpu)
                      << " mem:" << int(r->mem) << " watch:(" << r->watch[0] << ", " << r->watch[1] << ", "
                      << r->watch[2] << ", " << r->watch[3] << ") phone:(" << r->phone[0] << ", " << r->phone[1]
                      << ", " << r->phone[2] << ", " << r->phone[3] << ")";
  return true;
}

SliRecord SliExtension::FromPhone(int32_t encode_cost_ms, int64_t rtt_ms) {
  SliRecord r;
  r.phone[0] = uint16_t(encode_cost_ms);
  r.phone[1] = uint16_t(rtt_ms);
  return r;
}

}  // namespace webrtc
