#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h265.h"

#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/common_video/h265/h265_pps_parser.h"
#include "engine/common_video/h265/h265_sps_parser.h"
#include "engine/common_video/h265/h265_vps_parser.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h265.h"

namespace webrtc {
namespace {

bool IsKeyFrameSlice(uint8_t type) {
  return type == H265::kIdrWRadl || type == H265::kIdrNLp || type == H265::kCra;
}

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> ParseFu(
    std::span<const uint8_t> rtp_payload) {
  if (rtp_payload.size() < kHevcFuHeaderSize) {
    BITSTREAM_LOG(Error) << "FU-A NAL units truncated.";
    return std::nullopt;
  }
  VideoRtpDepacketizer::ParsedRtpPayload parsed;
  RTPVideoHeaderH265 h265;
  const uint8_t fu_header = rtp_payload[2];
  const uint8_t original_type = fu_header & 0x3F;
  const bool first_fragment = (fu_header & kHevcFuStartBit) != 0;
  std::span<const uint8_t> fragment = rtp_payload.subspan(kHevcFuHeaderSize);

  if (first_fragment) {
    H265NaluInfo nalu;
    nalu.type = original_type;
    std::optional<uint32_t> pps_id = H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(
        fragment.data(), fragment.size(), original_type);
    if (pps_id) {
      nalu.pps_id = static_cast<int32_t>(*pps_id);
    } else {
      BITSTREAM_LOG(Warning)
          << "Failed to parse PPS from first fragment of FU NAL unit with original type: "
          << static_cast<int>(original_type);
    }
    parsed.video_payload.reserve(kHevcNalHeaderSize + fragment.size());
    parsed.video_payload.push_back(
        static_cast<uint8_t>((rtp_payload[0] & 0x81) | (original_type << 1)));
    parsed.video_payload.push_back(rtp_payload[1]);
    h265.nalus[h265.nalus_length++] = nalu;
  }
  parsed.video_payload.insert(parsed.video_payload.end(), fragment.begin(), fragment.end());

  parsed.video_header.frame_type = IsKeyFrameSlice(original_type)
                                       ? VideoFrameType::kVideoFrameKey
                                       : VideoFrameType::kVideoFrameDelta;
  parsed.video_header.is_first_packet_in_frame = first_fragment;
  parsed.video_header.codec = kVideoCodecH265;
  h265.nalu_type = original_type;
  h265.packetization_type = kH265FU;
  parsed.video_header.video_type_header = h265;
  return parsed;
}

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> ParseApOrSingleNalu(
    std::span<const uint8_t> rtp_payload) {
  VideoRtpDepacketizer::ParsedRtpPayload parsed;
  RTPVideoHeader& header = parsed.video_header;
  header.codec = kVideoCodecH265;
  header.is_first_packet_in_frame = true;
  header.frame_type = VideoFrameType::kVideoFrameDelta;
  RTPVideoHeaderH265 h265;
  h265.nalu_type = H265::ParseNaluType(rtp_payload[0]);

  // NAL units of the packet, as [offset, offset + size) of rtp_payload.
  std::vector<std::span<const uint8_t>> nalus;
  if (h265.nalu_type == H265::kAp) {
    // RFC 7798 4.4.2: PayloadHdr, then (16-bit size, NAL unit) repeated.
    if (rtp_payload.size() <= kHevcNalHeaderSize + kHevcApNaluSizeFieldSize) {
      BITSTREAM_LOG(Error) << "AP header truncated.";
      return std::nullopt;
    }
    size_t offset = kHevcNalHeaderSize;
    while (offset < rtp_payload.size()) {
      if (rtp_payload.size() - offset < kHevcApNaluSizeFieldSize) {
        BITSTREAM_LOG(Error) << "AP packet with incorrect NALU packet lengths.";
        return std::nullopt;
      }
      const size_t size = (size_t{rtp_payload[offset]} << 8) | rtp_payload[offset + 1];
      offset += kHevcApNaluSizeFieldSize;
      if (size > rtp_payload.size() - offset) {
        BITSTREAM_LOG(Error) << "AP packet with incorrect NALU packet lengths.";
        return std::nullopt;
      }
      nalus.push_back(rtp_payload.subspan(offset, size));
      offset += size;
    }
    h265.packetization_type = kH265AP;
  } else {
    nalus.push_back(rtp_payload);
    h265.packetization_type = kH265SingleNalu;
  }

  bool warned_about_count = false;
  for (std::span<const uint8_t> nalu_bytes : nalus) {
    if (nalu_bytes.size() < kHevcNalHeaderSize) {
      BITSTREAM_LOG(Error) << "AP packet too short";
      return std::nullopt;
    }
    H265NaluInfo nalu;
    nalu.type = H265::ParseNaluType(nalu_bytes[0]);
    const uint8_t* data = nalu_bytes.data() + kHevcNalHeaderSize;
    const size_t length = nalu_bytes.size() - kHevcNalHeaderSize;
    switch (nalu.type) {
      case H265::kVps: {
        std::optional<uint32_t> vps_id = H265VpsParser::ParseVps(data, length);
        if (vps_id) {
          nalu.vps_id = static_cast<int32_t>(*vps_id);
        } else {
          BITSTREAM_LOG(Warning) << "Failed to parse VPS id from VPS slice.";
        }
        break;
      }
      case H265::kSps: {
        header.frame_type = VideoFrameType::kVideoFrameKey;
        std::optional<H265SpsParser::SpsState> sps = H265SpsParser::ParseSps(data, length);
        if (sps) {
          // The header holds 16-bit sizes: a larger claim is left unreported, not truncated.
          if (sps->width <= UINT16_MAX && sps->height <= UINT16_MAX) {
            header.width = static_cast<uint16_t>(sps->width);
            header.height = static_cast<uint16_t>(sps->height);
          }
          nalu.vps_id = static_cast<int32_t>(sps->vps_id);
          nalu.sps_id = static_cast<int32_t>(sps->id);
        } else {
          BITSTREAM_LOG(Warning) << "Failed to parse SPS and VPS id from SPS slice.";
        }
        break;
      }
      case H265::kPps: {
        uint32_t pps_id;
        uint32_t sps_id;
        if (H265PpsParser::ParsePpsIds(data, length, &pps_id, &sps_id)) {
          nalu.pps_id = static_cast<int32_t>(pps_id);
          nalu.sps_id = static_cast<int32_t>(sps_id);
        } else {
          BITSTREAM_LOG(Warning) << "Failed to parse PPS id and SPS id from PPS slice.";
        }
        break;
      }
      case H265::kIdrWRadl:
      case H265::kIdrNLp:
      case H265::kCra:
      case H265::kTrailN:
      case H265::kTrailR: {
        if (IsKeyFrameSlice(nalu.type)) header.frame_type = VideoFrameType::kVideoFrameKey;
        std::optional<uint32_t> pps_id =
            H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(data, length, nalu.type);
        if (pps_id) {
          nalu.pps_id = static_cast<int32_t>(*pps_id);
        } else {
          BITSTREAM_LOG(Warning) << "Failed to parse PPS id from slice of type: "
                                 << static_cast<int>(nalu.type);
        }
        break;
      }
      case H265::kAp:
      case H265::kFu:
        BITSTREAM_LOG(Warning) << "Unexpected AP or FU received.";
        return std::nullopt;
      default:
        break;
    }
    if (h265.nalus_length == kMaxNalusPerPacket) {
      if (!warned_about_count) {
        BITSTREAM_LOG(Warning) << "Received packet containing more than " << kMaxNalusPerPacket
                               << " NAL units. Will not keep track sps and pps ids for all of "
                                  "them.";
        warned_about_count = true;
      }
    } else {
      h265.nalus[h265.nalus_length++] = nalu;
    }
  }

  parsed.video_payload.assign(rtp_payload.begin(), rtp_payload.end());
  header.video_type_header = h265;
  return parsed;
}

}  // namespace

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> VideoRtpDepacketizerH265::Parse(
    std::span<const uint8_t> rtp_payload) {
  if (rtp_payload.empty()) {
    BITSTREAM_LOG(Error) << "Empty payload.";
    return std::nullopt;
  }
  if (H265::ParseNaluType(rtp_payload[0]) == H265::kFu) return ParseFu(rtp_payload);
  return ParseApOrSingleNalu(rtp_payload);
}

}  // namespace webrtc
