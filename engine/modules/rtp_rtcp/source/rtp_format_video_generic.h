#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"

namespace webrtc {

// The engine's generic payload format. Each packet starts with a one-byte header
//
//    0 1 2 3 4 5 6 7
//   +-+-+-+-+-+-+-+-+
//   |  RSV  |E|F|K|     K: key frame, F: first packet of the frame,
//   +-+-+-+-+-+-+-+-+   E: a 15-bit picture id follows (2 bytes, top bit zero)
//
// The raw form (no codec type) sends the frame bytes with no header at all.
namespace RtpFormatVideoGeneric {
constexpr uint8_t kKeyFrameBit = 0x01;
constexpr uint8_t kFirstPacketBit = 0x02;
constexpr uint8_t kExtendedHeaderBit = 0x04;
constexpr size_t kGenericHeaderLength = 1;
constexpr size_t kExtendedHeaderLength = 2;
}  // namespace RtpFormatVideoGeneric

class RtpPacketizerGeneric : public RtpPacketizer {
 public:
  // With the generic header, filled from `rtp_video_header`.
  RtpPacketizerGeneric(std::span<const uint8_t> payload, PayloadSizeLimits limits,
                       const RTPVideoHeader& rtp_video_header);
  // Raw: no header.
  RtpPacketizerGeneric(std::span<const uint8_t> payload, PayloadSizeLimits limits);

  size_t NumPackets() const override { return sizes_.size(); }
  bool NextPacket(RtpPayloadWriter* packet) override;

 private:
  std::span<const uint8_t> remaining_;
  std::deque<int> sizes_;
  uint8_t header_[RtpFormatVideoGeneric::kGenericHeaderLength +
                  RtpFormatVideoGeneric::kExtendedHeaderLength] = {};
  size_t header_size_ = 0;
};

}  // namespace webrtc
