/*
 * Splits a video frame into RTP payloads, with a generic header before each piece or with none.
 * The constructors settle the header and the piece sizes; NextPacket() then consumes sizes_ and
 * remaining_ in step and marks the last packet. The frame is only viewed, so its memory must
 * outlive the packetizer.
 */
#include "engine/modules/rtp_rtcp/source/rtp_format_video_generic.h"

#include <cstring>
#include <vector>

namespace webrtc {

using namespace RtpFormatVideoGeneric;

RtpPacketizerGeneric::RtpPacketizerGeneric(std::span<const uint8_t> payload,
                                           PayloadSizeLimits limits,
                                           const RTPVideoHeader& rtp_video_header)
    : remaining_(payload) {
  header_[0] = kFirstPacketBit;
  if (rtp_video_header.frame_type == VideoFrameType::kVideoFrameKey) header_[0] |= kKeyFrameBit;
  header_size_ = kGenericHeaderLength;
  if (const auto* generic =
          std::get_if<RTPVideoHeaderLegacyGeneric>(&rtp_video_header.video_type_header)) {
    header_[0] |= kExtendedHeaderBit;
    // The mask keeps the id to 15 bits, big-endian: 0x9234 is sent as 12 34.
    header_[1] = (generic->picture_id >> 8) & 0x7F;
    header_[2] = generic->picture_id & 0xFF;
    header_size_ += kExtendedHeaderLength;
  }
  limits.max_payload_len -= static_cast<int>(header_size_);
  std::vector<int> sizes =
      SplitAboutEqually(static_cast<int>(payload.size()), limits);
  sizes_.assign(sizes.begin(), sizes.end());
}

RtpPacketizerGeneric::RtpPacketizerGeneric(std::span<const uint8_t> payload,
                                           PayloadSizeLimits limits)
    : remaining_(payload) {
  // header_size_ stays 0 here, so the limits go in unreduced and NextPacket() copies frame bytes
  // alone.
  std::vector<int> sizes = SplitAboutEqually(static_cast<int>(payload.size()), limits);
  sizes_.assign(sizes.begin(), sizes.end());
}

bool RtpPacketizerGeneric::NextPacket(RtpPayloadWriter* packet) {
  if (sizes_.empty()) return false;
  const size_t size = static_cast<size_t>(sizes_.front());
  uint8_t* out = packet->AllocatePayload(header_size_ + size);
  // header_, remaining_ and sizes_ are still untouched here, so a failed call can be repeated.
  if (out == nullptr) return false;
  if (header_size_ > 0) {
    std::memcpy(out, header_, header_size_);
    // Only the first packet carries the first-packet bit.
    header_[0] &= ~kFirstPacketBit;
  }
  std::memcpy(out + header_size_, remaining_.data(), size);
  remaining_ = remaining_.subspan(size);
  sizes_.pop_front();
  packet->SetMarker(sizes_.empty());
  return true;
}

}  // namespace webrtc
