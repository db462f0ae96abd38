#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace webrtc {

// SNTP (RFC 4330) packets and clock arithmetic. No socket, no clock: callers pass the times.
//
//  0                   1                   2                   3
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
// |LI | VN  |Mode |    Stratum    |     Poll      |   Precision   |   0
// |                          Root Delay                           |   4
// |                       Root Dispersion                         |   8
// |                     Reference Identifier                      |  12
// |                   Reference Timestamp (64)                    |  16
// |                   Originate Timestamp (64)                    |  24
// |                    Receive Timestamp (64)                     |  32
// |                    Transmit Timestamp (64)                    |  40

// Seconds since 1900 and a binary fraction of a second.
struct NtpTimestamp {
  uint32_t seconds = 0;
  uint32_t fraction = 0;
  bool operator==(const NtpTimestamp&) const = default;
  bool IsZero() const { return seconds == 0 && fraction == 0; }
};

inline constexpr size_t kSntpPacketSize = 48;
inline constexpr int64_t kNtpToUnixEpochMs = 2208988800000;
inline constexpr uint8_t kSntpModeClient = 3;
inline constexpr uint8_t kSntpModeServer = 4;

// Unix milliseconds of a timestamp: the fraction goes through whole microseconds first.
int64_t NtpTimestampToUnixMs(NtpTimestamp ts);
NtpTimestamp UnixMsToNtpTimestamp(int64_t unix_ms);

// A client request: LI 0, version 3, mode 3, and `transmit` as its transmit timestamp, which the
// server echoes as the originate timestamp of its reply.
std::array<uint8_t, kSntpPacketSize> BuildSntpRequest(NtpTimestamp transmit);

struct SntpPacket {
  uint8_t leap = 0;
  uint8_t version = 0;
  uint8_t mode = 0;
  uint8_t stratum = 0;
  NtpTimestamp originate;
  NtpTimestamp receive;
  NtpTimestamp transmit;

  // Nothing for fewer than 48 bytes; extension fields and a key after them are ignored.
  static std::optional<SntpPacket> Parse(std::span<const uint8_t> data);
};

// RFC 4330 section 5: a server reply (mode 4) to our request (originate equals what we sent),
// from a synchronised server (LI not 3, stratum 1-15) with a transmit time.
bool IsAcceptableSntpReply(const SntpPacket& reply, NtpTimestamp sent_transmit);

// Server time minus local time: the server's transmit time against the middle of the exchange
// from `t0` (sent) to `t1` (received), all in ms; the halving truncates toward zero.
int64_t ComputeSntpOffsetMs(int64_t server_ms, int64_t t0, int64_t t1);

}  // namespace webrtc
