#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_generic.h"

#include "engine/common_video/bitstream_log.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_video_generic.h"

namespace webrtc {

using namespace RtpFormatVideoGeneric;

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> VideoRtpDepacketizerGeneric::Parse(
    std::span<const uint8_t> rtp_payload) {
  if (rtp_payload.empty()) {
    BITSTREAM_LOG(Error) << "Empty payload.";
    return std::nullopt;
  }
  ParsedRtpPayload parsed;
  const uint8_t flags = rtp_payload[0];
  size_t offset = kGenericHeaderLength;
  parsed.video_header.frame_type = (flags & kKeyFrameBit) ? VideoFrameType::kVideoFrameKey
                                                          : VideoFrameType::kVideoFrameDelta;
  parsed.video_header.is_first_packet_in_frame = (flags & kFirstPacketBit) != 0;
  parsed.video_header.codec = kVideoCodecGeneric;
  if (flags & kExtendedHeaderBit) {
    if (rtp_payload.size() < kGenericHeaderLength + kExtendedHeaderLength) {
      BITSTREAM_LOG(Error) << "Too short payload for generic header.";
      return std::nullopt;
    }
    RTPVideoHeaderLegacyGeneric generic;
    generic.picture_id = static_cast<uint16_t>(((rtp_payload[1] & 0x7F) << 8) | rtp_payload[2]);
    parsed.video_header.video_type_header = generic;
    offset += kExtendedHeaderLength;
  }
  parsed.video_payload.assign(rtp_payload.begin() + offset, rtp_payload.end());
  return parsed;
}

}  // namespace webrtc
