#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "engine/modules/rtp_rtcp/source/rtp_format.h"

namespace webrtc {

// The JPEG payload this system speaks: RFC 2435's 8-byte main header followed by a piece of
// the complete JPEG file (SOI to EOI, tables included), not the bare scan data the RFC sends.
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   | Type-specific |              Fragment Offset                  |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |   Type = 0    |    Q = 50     |   Width / 8   |  Height / 8   |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
constexpr size_t kJpegMainHeaderSize = 8;
constexpr uint8_t kJpegType = 0;
constexpr uint8_t kJpegQ = 50;

class RtpPacketizerJpeg : public RtpPacketizer {
 public:
  RtpPacketizerJpeg(std::span<const uint8_t> payload, PayloadSizeLimits limits,
                    const RTPVideoHeader& rtp_video_header);

  size_t NumPackets() const override { return pieces_.size(); }
  bool NextPacket(RtpPayloadWriter* packet) override;

 private:
  struct Piece {
    std::span<const uint8_t> bytes;
    bool first;
    bool last;
  };

  uint16_t width_;
  uint16_t height_;
  uint32_t fragment_offset_ = 0;
  std::deque<Piece> pieces_;
};

}  // namespace webrtc
