#include "engine/modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"

#include <vector>

#include "engine/common_video/bitstream_log.h"
#include "engine/common_video/h264/h264_common.h"
#include "engine/common_video/h264/sps_parser.h"
#include "engine/modules/rtp_rtcp/source/rtp_format_h264.h"
#include "engine/rtc_base/bit_buffer.h"

namespace webrtc {
namespace {

// pic_parameter_set_id, seq_parameter_set_id (7.3.2.2).
bool ReadPpsIds(const uint8_t* data, size_t length, uint32_t* pps_id, uint32_t* sps_id) {
  std::vector<uint8_t> rbsp = H264::ParseRbsp(data, length);
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  return buffer.ReadExponentialGolomb(pps_id) && buffer.ReadExponentialGolomb(sps_id);
}

// first_mb_in_slice, slice_type, pic_parameter_set_id (7.3.3).
std::optional<uint32_t> ReadSlicePpsId(const uint8_t* data, size_t length) {
  std::vector<uint8_t> rbsp = H264::ParseRbsp(data, length);
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  uint32_t value;
  if (!buffer.ReadExponentialGolomb(&value) || !buffer.ReadExponentialGolomb(&value) ||
      !buffer.ReadExponentialGolomb(&value)) {
    return std::nullopt;
  }
  return value;
}

void DescribeNalu(uint8_t type, const uint8_t* data, size_t length, NaluInfo* nalu,
                  RTPVideoHeader* header) {
  nalu->type = type;
  switch (type) {
    case H264::kSps: {
      // As for H.265: parameter sets open a key frame, even when the IDR comes separately.
      header->frame_type = VideoFrameType::kVideoFrameKey;
      std::optional<SpsParser::SpsState> sps = SpsParser::ParseSps(data, length);
      if (sps) {
        nalu->sps_id = static_cast<int>(sps->id);
        if (sps->width <= UINT16_MAX && sps->height <= UINT16_MAX) {
          header->width = static_cast<uint16_t>(sps->width);
          header->height = static_cast<uint16_t>(sps->height);
        }
      } else {
        BITSTREAM_LOG(Warning) << "Failed to parse SPS id from SPS slice.";
      }
      break;
    }
    case H264::kPps: {
      uint32_t pps_id, sps_id;
      if (ReadPpsIds(data, length, &pps_id, &sps_id)) {
        nalu->pps_id = static_cast<int>(pps_id);
        nalu->sps_id = static_cast<int>(sps_id);
      } else {
        BITSTREAM_LOG(Warning) << "Failed to parse PPS id and SPS id from PPS slice.";
      }
      break;
    }
    case H264::kIdr:
    case H264::kSlice: {
      if (type == H264::kIdr) header->frame_type = VideoFrameType::kVideoFrameKey;
      std::optional<uint32_t> pps_id = ReadSlicePpsId(data, length);
      if (pps_id) nalu->pps_id = static_cast<int>(*pps_id);
      else BITSTREAM_LOG(Warning) << "Failed to parse PPS id from slice of type: " << int{type};
      break;
    }
    default:
      break;
  }
}

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> ParseFuA(
    std::span<const uint8_t> rtp_payload) {
  if (rtp_payload.size() < kH264FuAHeaderSize) {
    BITSTREAM_LOG(Error) << "FU-A NAL units truncated.";
    return std::nullopt;
  }
  VideoRtpDepacketizer::ParsedRtpPayload parsed;
  RTPVideoHeaderH264 h264;
  const uint8_t original_type = rtp_payload[1] & H264::kNaluTypeMask;
  const bool first_fragment = (rtp_payload[1] & kH264SBit) != 0;
  std::span<const uint8_t> fragment = rtp_payload.subspan(kH264FuAHeaderSize);
  parsed.video_header.frame_type = VideoFrameType::kVideoFrameDelta;
  if (first_fragment) {
    NaluInfo nalu;
    DescribeNalu(original_type, fragment.data(), fragment.size(), &nalu, &parsed.video_header);
    h264.nalus[h264.nalus_length++] = nalu;
    parsed.video_payload.push_back(
        static_cast<uint8_t>((rtp_payload[0] & (kH264FBit | kH264NriMask)) | original_type));
  }
  if (original_type == H264::kIdr) parsed.video_header.frame_type = VideoFrameType::kVideoFrameKey;
  parsed.video_payload.insert(parsed.video_payload.end(), fragment.begin(), fragment.end());
  parsed.video_header.is_first_packet_in_frame = first_fragment;
  parsed.video_header.codec = kVideoCodecH264;
  h264.nalu_type = original_type;
  h264.packetization_type = kH264FuA;
  parsed.video_header.video_type_header = h264;
  return parsed;
}

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> ParseStapAOrSingleNalu(
    std::span<const uint8_t> rtp_payload) {
  VideoRtpDepacketizer::ParsedRtpPayload parsed;
  RTPVideoHeader& header = parsed.video_header;
  header.codec = kVideoCodecH264;
  header.is_first_packet_in_frame = true;
  header.frame_type = VideoFrameType::kVideoFrameDelta;
  RTPVideoHeaderH264 h264;
  h264.nalu_type = H264::ParseNaluType(rtp_payload[0]);

  std::vector<std::span<const uint8_t>> nalus;
  if (h264.nalu_type == H264::kStapA) {
    if (rtp_payload.size() <= kH264StapAHeaderSize + kH264LengthFieldSize) {
      BITSTREAM_LOG(Error) << "StapA header truncated.";
      return std::nullopt;
    }
    size_t offset = kH264StapAHeaderSize;
    while (offset < rtp_payload.size()) {
      if (rtp_payload.size() - offset < kH264LengthFieldSize) {
        BITSTREAM_LOG(Error) << "StapA packet with incorrect NALU packet lengths.";
        return std::nullopt;
      }
      const size_t size = (size_t{rtp_payload[offset]} << 8) | rtp_payload[offset + 1];
      offset += kH264LengthFieldSize;
      if (size == 0 || size > rtp_payload.size() - offset) {
        BITSTREAM_LOG(Error) << "StapA packet with incorrect NALU packet lengths.";
        return std::nullopt;
      }
      nalus.push_back(rtp_payload.subspan(offset, size));
      offset += size;
    }
    h264.packetization_type = kH264StapA;
  } else {
    nalus.push_back(rtp_payload);
    h264.packetization_type = kH264SingleNalu;
  }

  for (std::span<const uint8_t> nalu_bytes : nalus) {
    const uint8_t type = H264::ParseNaluType(nalu_bytes[0]);
    if (type == H264::kStapA || type == H264::kFuA) {
      BITSTREAM_LOG(Warning) << "Unexpected STAP-A or FU-A received.";
      return std::nullopt;
    }
    NaluInfo nalu;
    DescribeNalu(type, nalu_bytes.data() + kH264NalHeaderSize,
                 nalu_bytes.size() - kH264NalHeaderSize, &nalu, &header);
    if (h264.nalus_length < kMaxNalusPerPacket) h264.nalus[h264.nalus_length++] = nalu;
  }
  parsed.video_payload.assign(rtp_payload.begin(), rtp_payload.end());
  header.video_type_header = h264;
  return parsed;
}

}  // namespace

std::optional<VideoRtpDepacketizer::ParsedRtpPayload> VideoRtpDepacketizerH264::Parse(
    std::span<const uint8_t> rtp_payload) {
  if (rtp_payload.empty()) {
    BITSTREAM_LOG(Error) << "Empty payload.";
    return std::nullopt;
  }
  if (H264::ParseNaluType(rtp_payload[0]) == H264::kFuA) return ParseFuA(rtp_payload);
  return ParseStapAOrSingleNalu(rtp_payload);
}

}  // namespace webrtc
