/*
 * Cuts one JPEG file into RTP payloads and writes the 8-byte main header in front of each. The
 * constructor fixes the pieces up front; each successful NextPacket() call sends the front one and
 * sets the marker on the last. The pieces are views, so the payload's memory must outlive the
 * packetizer.
 */
#include "engine/modules/rtp_rtcp/source/rtp_format_jpeg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/common_video/bitstream_log.h"

namespace webrtc {

RtpPacketizerJpeg::RtpPacketizerJpeg(std::span<const uint8_t> payload, PayloadSizeLimits limits,
                                     const RTPVideoHeader& rtp_video_header)
    : width_(rtp_video_header.width), height_(rtp_video_header.height) {
  // The header shares the packet with the data, so its 8 bytes come off the room for each piece
  // before the split.
  limits.max_payload_len -= static_cast<int>(kJpegMainHeaderSize);
  // The 24-bit Fragment Offset bounds the file.
  std::vector<int> sizes;
  if (payload.size() <= 0xFFFFFF) sizes = SplitAboutEqually(static_cast<int>(payload.size()), limits);
  if (sizes.empty()) {
    if (width_ % 8 != 0 || height_ % 8 != 0) {
      BITSTREAM_LOG(Warning) << "Invalid image size: " << width_ << " x " << height_;
    }
    // With no pieces, NumPackets() is 0 and NextPacket() returns false.
    return;
  }
  size_t offset = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    BITSTREAM_CHECK(sizes[i] > 0);
    pieces_.push_back({payload.subspan(offset, static_cast<size_t>(sizes[i])), i == 0,
                       i == sizes.size() - 1});
    offset += static_cast<size_t>(sizes[i]);
  }
  BITSTREAM_CHECK(offset == payload.size());
}

bool RtpPacketizerJpeg::NextPacket(RtpPayloadWriter* packet) {
  if (pieces_.empty()) return false;
  const Piece& piece = pieces_.front();
  uint8_t* out = packet->AllocatePayload(kJpegMainHeaderSize + piece.bytes.size());
  // Nothing has been popped or advanced yet, so a refused allocation leaves the same piece at the
  // front.
  if (out == nullptr) return false;
  const uint32_t offset = (piece.first && piece.last) ? 0 : fragment_offset_;
  out[0] = 0;
  // Big-endian 24 bits: a piece that starts at byte 1250 (0x0004E2) gets 00 04 E2.
  out[1] = static_cast<uint8_t>(offset >> 16);
  out[2] = static_cast<uint8_t>(offset >> 8);
  out[3] = static_cast<uint8_t>(offset);
  out[4] = kJpegType;
  out[5] = kJpegQ;
  // One byte each: sizes past 2040 pixels are reported as the largest the fields hold.
  out[6] = static_cast<uint8_t>(std::min(width_ / 8, 255));
  out[7] = static_cast<uint8_t>(std::min(height_ / 8, 255));
  std::memcpy(out + kJpegMainHeaderSize, piece.bytes.data(), piece.bytes.size());
  if (!(piece.first && piece.last)) fragment_offset_ += static_cast<uint32_t>(piece.bytes.size());
  pieces_.pop_front();
  packet->SetMarker(pieces_.empty());
  return true;
}

}  // namespace webrtc
