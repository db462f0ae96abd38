#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"

namespace webrtc {

constexpr size_t kH264NalHeaderSize = 1;
constexpr size_t kH264FuAHeaderSize = 2;  // FU indicator + FU header
constexpr size_t kH264StapAHeaderSize = 1;
constexpr size_t kH264LengthFieldSize = 2;
constexpr uint8_t kH264FBit = 0x80;
constexpr uint8_t kH264NriMask = 0x60;
constexpr uint8_t kH264SBit = 0x80;
constexpr uint8_t kH264EBit = 0x40;

// Sends one Annex B frame per RFC 6184. Mode 1 (non-interleaved, the default) aggregates small
// NAL units into STAP-A packets and fragments large ones into FU-A; mode 0 (single NAL unit)
// sends each NAL unit in its own packet and plans nothing when one does not fit.
class RtpPacketizerH264 : public RtpPacketizer {
 public:
  RtpPacketizerH264(std::span<const uint8_t> payload, PayloadSizeLimits limits,
                    H264PacketizationMode packetization_mode);

  size_t NumPackets() const override { return num_packets_left_; }
  bool NextPacket(RtpPayloadWriter* packet) override;

 private:
  struct PacketUnit {
    std::span<const uint8_t> source;  // NAL unit, or FU-A fragment without the NAL header
    bool first_fragment;
    bool last_fragment;
    bool aggregated;  // part of a STAP-A, whose first and last units carry the two flags
    uint8_t header;   // the NAL unit's header byte
  };

  bool GeneratePackets(H264PacketizationMode mode);
  int Capacity(size_t first_nalu, size_t last_nalu) const;
  bool PacketizeFuA(size_t fragment_index);
  size_t PacketizeStapA(size_t fragment_index);
  bool PacketizeSingleNalu(size_t fragment_index);
  bool NextAggregatePacket(RtpPayloadWriter* packet);
  bool NextFragmentPacket(RtpPayloadWriter* packet);

  const PayloadSizeLimits limits_;
  std::deque<std::span<const uint8_t>> input_fragments_;
  std::deque<PacketUnit> packets_;
  size_t num_packets_left_ = 0;  // a STAP-A is several units but one packet
};

}  // namespace webrtc
