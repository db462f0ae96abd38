#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace webrtc {

// Reads the id of a video parameter set (H.265 7.3.2.1).
class H265VpsParser {
 public:
  // `data` starts after the 2-byte NAL header and may hold emulation prevention bytes.
  static std::optional<uint32_t> ParseVps(const uint8_t* data, size_t length);
};

}  // namespace webrtc
