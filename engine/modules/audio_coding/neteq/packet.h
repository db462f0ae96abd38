/*
 * Defines the packet record and order tests that hold across wraparound: sequence number 2 is
 * newer than 65534, because the 16-bit difference is 4.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace webrtc {

struct Packet {
  uint32_t timestamp = 0;
  uint16_t sequence_number = 0;
  uint8_t payload_type = 0;
  std::vector<uint8_t> payload;
  int64_t arrival_ms = 0;
};

// RFC 3550 sequence arithmetic: is `a` after `b`?
inline bool IsNewerSequenceNumber(uint16_t a, uint16_t b) {
  return a != b && uint16_t(a - b) < 0x8000;
}
inline bool IsNewerTimestamp(uint32_t a, uint32_t b) {
  return a != b && uint32_t(a - b) < 0x80000000u;
}

}  // namespace webrtc
