#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace webrtc {

// Reads an encoder's output to report what the encoder does not (the QP of the last slice).
// Lives on the encoder's thread.
class BitstreamParser {
 public:
  virtual ~BitstreamParser() = default;

  virtual void ParseBitstream(std::span<const uint8_t> bitstream) = 0;
  virtual std::optional<int> GetLastSliceQp() const = 0;
};

}  // namespace webrtc
