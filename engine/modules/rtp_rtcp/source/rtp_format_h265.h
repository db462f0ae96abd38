#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"

namespace webrtc {

// RFC 7798 sizes, without DONL/DOND (sprop-max-don-diff 0).
constexpr size_t kHevcNalHeaderSize = 2;
constexpr size_t kHevcFuHeaderSize = 3;  // PayloadHdr + FU header
constexpr size_t kHevcApNaluSizeFieldSize = 2;
constexpr uint8_t kHevcFuStartBit = 0x80;
constexpr uint8_t kHevcFuEndBit = 0x40;

// Sends one Annex B frame as single NAL unit packets and FUs (RFC 7798 4.4.1, 4.4.3); it
// never aggregates. Both packetization modes plan the same packets.
class RtpPacketizerH265 : public RtpPacketizer {
 public:
  RtpPacketizerH265(std::span<const uint8_t> payload, PayloadSizeLimits limits,
                    H265PacketizationMode packetization_mode);

  size_t NumPackets() const override { return packets_.size(); }
  bool NextPacket(RtpPayloadWriter* packet) override;

 private:
  struct PacketUnit {
    std::span<const uint8_t> source;  // whole NAL unit, or one fragment without the header
    bool first_fragment;
    bool last_fragment;
    uint16_t header;  // the NAL unit's header, big-endian
  };

  bool GeneratePackets();
  bool PacketizeFu(size_t fragment_index);
  void PacketizeSingleNalu(size_t fragment_index);
  bool NextFragmentPacket(RtpPayloadWriter* packet);

  const PayloadSizeLimits limits_;
  std::deque<std::span<const uint8_t>> input_fragments_;
  std::deque<PacketUnit> packets_;
};

}  // namespace webrtc
