#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h263.h"

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h263/h263_common.h"
#include "engine/rtc_base/bit_buffer.h"

namespace webrtc {

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> VideoRtpDepacketizerH263::Parse(
    std::span<const uint8_t> rtp_payload) {
  if (rtp_payload.empty()) {
    BITSTREAM_LOG(Error) << "Empty payload.";
    return std::nullopt;
  }
  ParsedRtpPayload parsed;
  // A lone byte cannot hold the header: treated as an empty packet.
  if (rtp_payload.size() < H263::kRfc4629HeaderSize) return parsed;
  const H263::Rfc4629Header header = H263::ParseRfc4629Header(rtp_payload.data());
  const size_t header_length = H263::kRfc4629HeaderSize + header.v + header.plen;
  if (rtp_payload.size() < header_length) return parsed;

  std::span<const uint8_t> bytes = rtp_payload.subspan(header_length);
  if (header.p) parsed.video_payload.assign(2, 0);
  parsed.video_payload.insert(parsed.video_payload.end(), bytes.begin(), bytes.end());

  RTPVideoHeader& video_header = parsed.video_header;
  video_header.codec = kVideoCodecH263;
  video_header.simulcast_idx = 0;
  if (header.p) {
    video_header.is_first_packet_in_frame = true;
    // Read at fixed positions whatever the start code holds; a packet too short for PTYPE
    // bit 9 tells neither size nor type.
    rtc::BitBuffer reader(parsed.video_payload.data(), parsed.video_payload.size());
    H263::PictureHeader picture;
    if (H263::ParsePictureHeader(&reader, &picture) == 0) {
      uint16_t width, height;
      if (picture.Size(&width, &height)) {
        video_header.width = width;
        video_header.height = height;
      }
      video_header.frame_type = picture.IsIntra() ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
    }
  }
  return parsed;
}

}  // namespace webrtc
