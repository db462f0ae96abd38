#include "engine/modules/rtp_rtcp/source/rtp_format_h265.h"

#include <cstring>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h265/h265_common.h"

namespace webrtc {

RtpPacketizerH265::RtpPacketizerH265(std::span<const uint8_t> payload, PayloadSizeLimits limits,
                                     H265PacketizationMode packetization_mode)
    : limits_(limits) {
  BITSTREAM_CHECK(packetization_mode == H265PacketizationMode::NonInterleaved ||
                  packetization_mode == H265PacketizationMode::SingleNalUnit);
  for (const H265::NaluIndex& nalu : H265::FindNaluIndices(payload.data(), payload.size())) {
    // A NAL unit must at least hold its header to be sent.
    if (nalu.payload_size < kHevcNalHeaderSize) continue;
    input_fragments_.push_back(payload.subspan(nalu.payload_start_offset, nalu.payload_size));
  }
  if (!GeneratePackets()) {
    // Sending the frame without one of its NAL units would hand the receiver a complete-looking
    // but broken frame; send nothing instead.
    BITSTREAM_LOG(Error) << "Failed to packetize H265 frame: a NAL unit does not fit the "
                            "payload size limits.";
    packets_.clear();
  }
  input_fragments_.clear();
}

bool RtpPacketizerH265::GeneratePackets() {
  const size_t count = input_fragments_.size();
  for (size_t i = 0; i < count; ++i) {
    int capacity = limits_.max_payload_len;
    if (count == 1) {
      capacity -= limits_.single_packet_reduction_len;
    } else if (i == 0) {
      capacity -= limits_.first_packet_reduction_len;
    } else if (i == count - 1) {
      capacity -= limits_.last_packet_reduction_len;
    }
    if (capacity >= 0 && input_fragments_[i].size() <= static_cast<size_t>(capacity)) {
      PacketizeSingleNalu(i);
    } else if (!PacketizeFu(i)) {
      return false;
    }
  }
  return true;
}

void RtpPacketizerH265::PacketizeSingleNalu(size_t fragment_index) {
  std::span<const uint8_t> fragment = input_fragments_[fragment_index];
  packets_.push_back({fragment, true, true,
                      static_cast<uint16_t>((fragment[0] << 8) | fragment[1])});
}

bool RtpPacketizerH265::PacketizeFu(size_t fragment_index) {
  std::span<const uint8_t> fragment = input_fragments_[fragment_index];
  const PayloadSizeLimits limits =
      FragmentLimits(limits_, fragment_index, input_fragments_.size(), kHevcFuHeaderSize);

  const uint16_t header = static_cast<uint16_t>((fragment[0] << 8) | fragment[1]);
  std::span<const uint8_t> body = fragment.subspan(kHevcNalHeaderSize);
  std::vector<int> sizes = SplitAboutEqually(static_cast<int>(body.size()), limits);
  if (sizes.empty()) return false;

  size_t offset = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    BITSTREAM_CHECK(sizes[i] > 0);
    packets_.push_back({body.subspan(offset, static_cast<size_t>(sizes[i])), i == 0,
                        i == sizes.size() - 1, header});
    offset += static_cast<size_t>(sizes[i]);
  }
  BITSTREAM_CHECK(offset == body.size());
  return true;
}

bool RtpPacketizerH265::NextPacket(RtpPayloadWriter* packet) {
  if (packets_.empty()) return false;
  const PacketUnit& unit = packets_.front();
  if (unit.first_fragment && unit.last_fragment) {
    uint8_t* out = packet->AllocatePayload(unit.source.size());
    if (out == nullptr) return false;
    std::memcpy(out, unit.source.data(), unit.source.size());
    packets_.pop_front();
  } else if (!NextFragmentPacket(packet)) {
    return false;
  }
  packet->SetMarker(packets_.empty());
  return true;
}

// RFC 7798 4.4.3:
//    0                   1                   2
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |F|   Type=49 |  LayerId  | TID |S|E|  FuType   |  fragment...
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
bool RtpPacketizerH265::NextFragmentPacket(RtpPayloadWriter* packet) {
  const PacketUnit& unit = packets_.front();
  uint8_t* out = packet->AllocatePayload(kHevcFuHeaderSize + unit.source.size());
  if (out == nullptr) return false;
  const uint8_t header0 = static_cast<uint8_t>(unit.header >> 8);
  const uint8_t nalu_type = H265::ParseNaluType(header0);
  out[0] = static_cast<uint8_t>((header0 & 0x81) | (H265::kFu << 1));
  out[1] = static_cast<uint8_t>(unit.header & 0xFF);
  out[2] = static_cast<uint8_t>((unit.first_fragment ? kHevcFuStartBit : 0) |
                                (unit.last_fragment ? kHevcFuEndBit : 0) | nalu_type);
  std::memcpy(out + kHevcFuHeaderSize, unit.source.data(), unit.source.size());
  packets_.pop_front();
  return true;
}

}  // namespace webrtc
