/*
 * Computes the checksum a byte at a time, with a 256-entry table built at compile time.
 */
#include "engine/rtc_base/crc32.h"

#include <array>

namespace rtc {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;  // reflected 0x04C11DB7

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (kPolynomial ^ (c >> 1)) : (c >> 1);
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t UpdateCrc32(uint32_t start, const void* buf, size_t len) {
  // Inverting here undoes the final inversion of the previous call, so data fed in pieces gives
  // the same result as in one call.
  uint32_t c = start ^ 0xFFFFFFFF;
  const uint8_t* u = static_cast<const uint8_t*>(buf);
  for (size_t i = 0; i < len; ++i) c = kTable[(c ^ u[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFF;
}

}  // namespace rtc
