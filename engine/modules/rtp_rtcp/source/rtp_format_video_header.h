#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "engine/api/video/video_codec_type.h"

// The per-packet video description that payload formats fill and read; the codec vocabulary
// itself is the video API's.
namespace webrtc {

// RFC 6184 / RFC 7798 NAL unit bookkeeping of one received packet.
constexpr size_t kMaxNalusPerPacket = 10;

enum class H264PacketizationMode {
  NonInterleaved = 0,  // single NAL, STAP-A and FU-A
  SingleNalUnit = 1,   // single NAL unit packets only
};

enum H264PacketizationTypes {
  kH264SingleNalu,
  kH264StapA,
  kH264FuA,
};

struct NaluInfo {
  uint8_t type = 0;
  int sps_id = -1;
  int pps_id = -1;
};

struct RTPVideoHeaderH264 {
  uint8_t nalu_type = 0;
  H264PacketizationTypes packetization_type = kH264SingleNalu;
  NaluInfo nalus[kMaxNalusPerPacket];
  size_t nalus_length = 0;
  H264PacketizationMode packetization_mode = H264PacketizationMode::NonInterleaved;
};

enum class H265PacketizationMode {
  NonInterleaved = 0,
  SingleNalUnit = 1,
};

enum H265PacketizationTypes {
  kH265SingleNalu = 0,
  kH265AP = 1,
  kH265FU = 2,
};

struct H265NaluInfo {
  uint8_t type = 0;
  int32_t vps_id = -1;
  int32_t sps_id = -1;
  int32_t pps_id = -1;
};

struct RTPVideoHeaderH265 {
  uint8_t nalu_type = 0;
  H265PacketizationTypes packetization_type = kH265SingleNalu;
  H265NaluInfo nalus[kMaxNalusPerPacket];
  size_t nalus_length = 0;
  H265PacketizationMode packetization_mode = H265PacketizationMode::NonInterleaved;
};

// The generic format's optional 15-bit picture id.
struct RTPVideoHeaderLegacyGeneric {
  uint16_t picture_id = 0;
};

using RTPVideoTypeHeader =
    std::variant<std::monostate, RTPVideoHeaderLegacyGeneric, RTPVideoHeaderH264,
                 RTPVideoHeaderH265>;

struct RTPVideoHeader {
  VideoFrameType frame_type = VideoFrameType::kEmptyFrame;
  uint16_t width = 0;
  uint16_t height = 0;
  bool is_first_packet_in_frame = false;
  bool is_last_packet_in_frame = false;
  uint8_t simulcast_idx = 0;
  VideoCodecType codec = kVideoCodecGeneric;
  RTPVideoTypeHeader video_type_header;
};

}  // namespace webrtc
