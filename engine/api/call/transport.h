#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace webrtc {

struct PacketOptions {
  std::optional<uint16_t> transport_sequence_number;
  bool is_retransmission = false;
};

// Where a media stream hands its outgoing packets (the media channel, then SRTP and ICE).
// Called on the stream's sending thread; must not call back into the stream.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual bool SendRtp(std::span<const uint8_t> packet, const PacketOptions& options) = 0;
  virtual bool SendRtcp(std::span<const uint8_t> packet) = 0;
};

}  // namespace webrtc
