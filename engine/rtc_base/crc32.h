#pragma once

#include <cstddef>
#include <cstdint>

namespace rtc {

// CRC-32 of ISO 3309 / ITU-T V.42 (the one of zlib, PNG and STUN FINGERPRINT).
// `start` continues a previous result.
uint32_t UpdateCrc32(uint32_t start, const void* buf, size_t len);
inline uint32_t ComputeCrc32(const void* buf, size_t len) { return UpdateCrc32(0, buf, len); }

}  // namespace rtc
