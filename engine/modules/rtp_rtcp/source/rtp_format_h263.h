#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"

namespace webrtc {

// Sends one H.263 picture per RFC 4629: the picture start code's two zero bytes are left out
// (P set on the first packet) and the rest is cut in order into chunks of at most the room a
// packet has, without regard to GOB or slice boundaries.
class RtpPacketizerH263 : public RtpPacketizer {
 public:
  RtpPacketizerH263(std::span<const uint8_t> payload, PayloadSizeLimits limits);

  size_t NumPackets() const override { return chunks_.size(); }
  bool NextPacket(RtpPayloadWriter* packet) override;

 private:
  std::deque<std::span<const uint8_t>> chunks_;
  bool picture_start_ = false;
  bool first_packet_ = true;
};

}  // namespace webrtc
