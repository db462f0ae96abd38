#include "engine/modules/rtp_rtcp/source/rtp_format_h264.h"

#include <cstring>
#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h264/h264_common.h"

namespace webrtc {

RtpPacketizerH264::RtpPacketizerH264(std::span<const uint8_t> payload, PayloadSizeLimits limits,
                                     H264PacketizationMode packetization_mode)
    : limits_(limits) {
  BITSTREAM_CHECK(packetization_mode == H264PacketizationMode::NonInterleaved ||
                  packetization_mode == H264PacketizationMode::SingleNalUnit);
  for (const H264::NaluIndex& nalu : H264::FindNaluIndices(payload.data(), payload.size())) {
    if (nalu.payload_size < kH264NalHeaderSize) continue;
    input_fragments_.push_back(payload.subspan(nalu.payload_start_offset, nalu.payload_size));
  }
  if (!GeneratePackets(packetization_mode)) {
    BITSTREAM_LOG(Error) << "Failed to packetize H264 frame: a NAL unit does not fit the "
                            "payload size limits.";
    packets_.clear();
    num_packets_left_ = 0;
  }
  input_fragments_.clear();
}

// Room in one packet that carries NAL units first_nalu..last_nalu of the frame.
int RtpPacketizerH264::Capacity(size_t first_nalu, size_t last_nalu) const {
  const size_t count = input_fragments_.size();
  const bool first = first_nalu == 0;
  const bool last = last_nalu == count - 1;
  if (first && last) return limits_.max_payload_len - limits_.single_packet_reduction_len;
  int capacity = limits_.max_payload_len;
  if (first) capacity -= limits_.first_packet_reduction_len;
  if (last) capacity -= limits_.last_packet_reduction_len;
  return capacity;
}

bool RtpPacketizerH264::GeneratePackets(H264PacketizationMode mode) {
  for (size_t i = 0; i < input_fragments_.size();) {
    const int capacity = Capacity(i, i);
    const bool fits = capacity >= 0 && input_fragments_[i].size() <= static_cast<size_t>(capacity);
    if (mode == H264PacketizationMode::SingleNalUnit) {
      if (!fits) return false;
      PacketizeSingleNalu(i);
      ++i;
    } else if (!fits) {
      if (!PacketizeFuA(i)) return false;
      ++i;
    } else {
      i = PacketizeStapA(i);
    }
  }
  return true;
}

bool RtpPacketizerH264::PacketizeSingleNalu(size_t fragment_index) {
  std::span<const uint8_t> fragment = input_fragments_[fragment_index];
  packets_.push_back({fragment, true, true, false, fragment[0]});
  ++num_packets_left_;
  return true;
}

bool RtpPacketizerH264::PacketizeFuA(size_t fragment_index) {
  std::span<const uint8_t> fragment = input_fragments_[fragment_index];
  const PayloadSizeLimits limits =
      FragmentLimits(limits_, fragment_index, input_fragments_.size(), kH264FuAHeaderSize);

  std::span<const uint8_t> body = fragment.subspan(kH264NalHeaderSize);
  std::vector<int> sizes = SplitAboutEqually(static_cast<int>(body.size()), limits);
  if (sizes.empty()) return false;
  size_t offset = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    BITSTREAM_CHECK(sizes[i] > 0);
    packets_.push_back({body.subspan(offset, static_cast<size_t>(sizes[i])), i == 0,
                        i == sizes.size() - 1, false, fragment[0]});
    ++num_packets_left_;
    offset += static_cast<size_t>(sizes[i]);
  }
  BITSTREAM_CHECK(offset == body.size());
  return true;
}

// Gathers NAL units from fragment_index on into one STAP-A while they fit; returns the index of
// the first NAL unit left out. A lone NAL unit goes out as a single NAL unit packet.
size_t RtpPacketizerH264::PacketizeStapA(size_t fragment_index) {
  const size_t count = input_fragments_.size();
  size_t end = fragment_index;
  size_t used = kH264StapAHeaderSize;
  while (end < count) {
    const size_t needed = used + kH264LengthFieldSize + input_fragments_[end].size();
    const int capacity = Capacity(fragment_index, end);
    if (capacity < 0 || needed > static_cast<size_t>(capacity)) break;
    used = needed;
    ++end;
  }
  if (end <= fragment_index + 1) {
    PacketizeSingleNalu(fragment_index);
    return fragment_index + 1;
  }
  for (size_t i = fragment_index; i < end; ++i) {
    std::span<const uint8_t> fragment = input_fragments_[i];
    packets_.push_back({fragment, i == fragment_index, i == end - 1, true, fragment[0]});
  }
  ++num_packets_left_;
  return end;
}

bool RtpPacketizerH264::NextPacket(RtpPayloadWriter* packet) {
  if (packets_.empty()) return false;
  const PacketUnit& unit = packets_.front();
  if (unit.aggregated) {
    if (!NextAggregatePacket(packet)) return false;
  } else if (unit.first_fragment && unit.last_fragment) {
    uint8_t* out = packet->AllocatePayload(unit.source.size());
    if (out == nullptr) return false;
    std::memcpy(out, unit.source.data(), unit.source.size());
    packets_.pop_front();
  } else if (!NextFragmentPacket(packet)) {
    return false;
  }
  --num_packets_left_;
  packet->SetMarker(packets_.empty());
  return true;
}

// RFC 6184 5.7.1: STAP-A header, then (16-bit size, NAL unit) repeated. F is set when any
// aggregated unit has it and NRI is the largest of theirs.
bool RtpPacketizerH264::NextAggregatePacket(RtpPayloadWriter* packet) {
  size_t size = kH264StapAHeaderSize;
  size_t units = 0;
  uint8_t f_bit = 0;
  uint8_t nri = 0;
  for (const PacketUnit& unit : packets_) {
    size += kH264LengthFieldSize + unit.source.size();
    f_bit |= unit.header & kH264FBit;
    if ((unit.header & kH264NriMask) > nri) nri = unit.header & kH264NriMask;
    ++units;
    if (unit.last_fragment) break;
  }
  uint8_t* out = packet->AllocatePayload(size);
  if (out == nullptr) return false;
  out[0] = static_cast<uint8_t>(f_bit | nri | H264::kStapA);
  size_t offset = kH264StapAHeaderSize;
  for (size_t i = 0; i < units; ++i) {
    const PacketUnit& unit = packets_.front();
    out[offset] = static_cast<uint8_t>(unit.source.size() >> 8);
    out[offset + 1] = static_cast<uint8_t>(unit.source.size() & 0xFF);
    std::memcpy(out + offset + kH264LengthFieldSize, unit.source.data(), unit.source.size());
    offset += kH264LengthFieldSize + unit.source.size();
    packets_.pop_front();
  }
  return true;
}

// RFC 6184 5.8: FU indicator (F, NRI, type 28), FU header (S, E, R, type), fragment.
bool RtpPacketizerH264::NextFragmentPacket(RtpPayloadWriter* packet) {
  const PacketUnit& unit = packets_.front();
  uint8_t* out = packet->AllocatePayload(kH264FuAHeaderSize + unit.source.size());
  if (out == nullptr) return false;
  out[0] = static_cast<uint8_t>((unit.header & (kH264FBit | kH264NriMask)) | H264::kFuA);
  out[1] = static_cast<uint8_t>((unit.first_fragment ? kH264SBit : 0) |
                                (unit.last_fragment ? kH264EBit : 0) |
                                (unit.header & H264::kNaluTypeMask));
  std::memcpy(out + kH264FuAHeaderSize, unit.source.data(), unit.source.size());
  packets_.pop_front();
  return true;
}

}  // namespace webrtc
