/*
 * Turns one RTP packet of a JPEG frame into a ParsedRtpPayload: anything shorter than the main
 * header gives nullopt, otherwise header bytes fill the video header and the rest is copied as
 * payload.
 */
#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_jpeg.h"

#include "engine/common_video/bitstream_log.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_jpeg.h"

namespace webrtc {

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> VideoRtpDepacketizerJpeg::Parse(
    std::span<const uint8_t> rtp_payload) {
  if (rtp_payload.empty()) {
    BITSTREAM_LOG(Error) << "Empty payload.";
    return std::nullopt;
  }
  if (rtp_payload.size() < kJpegMainHeaderSize) {
    BITSTREAM_LOG(Error) << "Invalid payload size: " << rtp_payload.size();
    return std::nullopt;
  }
  ParsedRtpPayload parsed;
  // A 24-bit big-endian offset: bytes 0, 5, 120 give 1400, so that packet does not start a frame.
  const uint32_t fragment_offset =
      (uint32_t{rtp_payload[1]} << 16) | (uint32_t{rtp_payload[2]} << 8) | rtp_payload[3];
  RTPVideoHeader& header = parsed.video_header;
  header.frame_type = VideoFrameType::kVideoFrameKey;
  // Sizes travel in units of 8 pixels: 80 means 640, and 255 gives the largest, 2040.
  header.width = static_cast<uint16_t>(rtp_payload[6] * 8);
  header.height = static_cast<uint16_t>(rtp_payload[7] * 8);
  header.codec = kVideoCodecJPEG;
  header.simulcast_idx = 0;
  header.is_first_packet_in_frame = fragment_offset == 0;
  parsed.video_payload.assign(rtp_payload.begin() + kJpegMainHeaderSize, rtp_payload.end());
  return parsed;
}

}  // namespace webrtc
