/*
 * Converts between Unix milliseconds and NTP timestamps, and builds, parses and judges 48-byte
 * SNTP packets. The functions keep no state: the timestamp placed in a request has to be passed in
 * again when the reply is checked.
 */
#include "engine/rtc_base/sntp_packet.h"

namespace webrtc {
namespace {

// Does no bounds check: `at + 4` must not exceed the size, which Parse ensures by its length test.
// Widening each byte first keeps the shift by 24 out of signed int.
uint32_t ReadBe32(std::span<const uint8_t> d, size_t at) {
  return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) |
         uint32_t{d[at + 3]};
}

void WriteBe32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

NtpTimestamp ReadTimestamp(std::span<const uint8_t> d, size_t at) {
  return {ReadBe32(d, at), ReadBe32(d, at + 4)};
}

}  // namespace

int64_t NtpTimestampToUnixMs(NtpTimestamp ts) {
  uint64_t micros = (uint64_t{ts.fraction} * 1000000) >> 32;
  return int64_t{ts.seconds} * 1000 + static_cast<int64_t>(micros / 1000) - kNtpToUnixEpochMs;
}

// For unix_ms 1 the fraction becomes 4294968, which converts back to 1000 microseconds and so 1
// ms; rounded down, 4294967 would give 999 microseconds and 0 ms.
NtpTimestamp UnixMsToNtpTimestamp(int64_t unix_ms) {
  int64_t ntp_ms = unix_ms + kNtpToUnixEpochMs;
  NtpTimestamp ts;
  ts.seconds = static_cast<uint32_t>(ntp_ms / 1000);
  // Rounded up, so that the way back through whole microseconds lands on the same ms.
  ts.fraction = static_cast<uint32_t>(((static_cast<uint64_t>(ntp_ms % 1000) << 32) + 999) / 1000);
  return ts;
}

std::array<uint8_t, kSntpPacketSize> BuildSntpRequest(NtpTimestamp transmit) {
  std::array<uint8_t, kSntpPacketSize> packet{};
  packet[0] = (0 << 6) | (3 << 3) | kSntpModeClient;  // 0x1B
  // Transmit timestamp, seconds then fraction; the bytes not set here stay zero from the
  // initialiser.
  WriteBe32(&packet[40], transmit.seconds);
  WriteBe32(&packet[44], transmit.fraction);
  return packet;
}

std::optional<SntpPacket> SntpPacket::Parse(std::span<const uint8_t> data) {
  if (data.size() < kSntpPacketSize) return std::nullopt;
  SntpPacket p;
  p.leap = data[0] >> 6;
  p.version = (data[0] >> 3) & 0x7;
  p.mode = data[0] & 0x7;
  p.stratum = data[1];
  p.originate = ReadTimestamp(data, 24);
  p.receive = ReadTimestamp(data, 32);
  p.transmit = ReadTimestamp(data, 40);
  return p;
}

bool IsAcceptableSntpReply(const SntpPacket& reply, NtpTimestamp sent_transmit) {
  return reply.mode == kSntpModeServer && reply.leap != 3 && reply.stratum >= 1 &&
         reply.stratum <= 15 && reply.originate == sent_transmit && !reply.transmit.IsZero();
}

int64_t ComputeSntpOffsetMs(int64_t server_ms, int64_t t0, int64_t t1) {
  // With t0 900, t1 940 and server_ms 1000 the midpoint is 920 and the offset 80. This assumes
  // both directions take equally long.
  return server_ms - t0 - (t1 - t0) / 2;
}

}  // namespace webrtc
