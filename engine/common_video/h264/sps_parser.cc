/*
 * Turns the body of an H.264 sequence parameter set into an SpsState. ParseSps strips the
 * emulation prevention bytes and ParseSpsFromRbsp walks the result bit by bit. Many fields vary in
 * length or presence, so each one has to be read or skipped in syntax order for the next to be
 * found, even when its value is dropped. A failed read or a rejected value ends the parse with
 * nullopt. The cropped picture size is worked out last, and no state is kept between calls.
 */
#include "engine/common_video/h264/sps_parser.h"

#include <vector>

#include "engine/common_video/h264/h264_common.h"
#include "engine/rtc_base/bit_buffer.h"

namespace webrtc {
namespace {

// scaling_list() of 7.3.2.1.1.1: consumed, not kept.
bool SkipScalingList(rtc::BitBuffer* buffer, int size) {
  // Once next_scale becomes 0 the stream holds no more deltas for this list, so the remaining
  // rounds read nothing; reading on would eat bits of the next field.
  int32_t last_scale = 8;
  int32_t next_scale = 8;
  for (int j = 0; j < size; ++j) {
    if (next_scale != 0) {
      int32_t delta_scale;
      if (!buffer->ReadSignedExponentialGolomb(&delta_scale)) return false;
      if (delta_scale < -128 || delta_scale > 127) return false;
      // Adding 256 keeps the sum positive before the modulo: last_scale 8 with delta -10 gives
      // 254, and delta -8 gives 0, which ends the deltas.
      next_scale = (last_scale + delta_scale + 256) % 256;
    }
    last_scale = next_scale == 0 ? last_scale : next_scale;
  }
  return true;
}

// Profiles whose SPS carries chroma format, bit depths and scaling matrices right after the id.
// For a profile missing here those bits would be taken for log2_max_frame_num_minus4 and its
// successors.
bool IsHighProfile(uint32_t profile_idc) {
  switch (profile_idc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<SpsParser::SpsState> SpsParser::ParseSps(const uint8_t* data, size_t length) {
  std::vector<uint8_t> rbsp = H264::ParseRbsp(data, length);
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  return ParseSpsFromRbsp(&buffer);
}

std::optional<SpsParser::SpsState> SpsParser::ParseSpsFromRbsp(rtc::BitBuffer* buffer) {
  // Fields absent from the stream keep their defaults: a Baseline SPS (profile_idc 66) sends no
  // chroma_format_idc and stays at 1 (4:2:0), which the crop units below depend on.
  SpsState sps;
  uint32_t value;
  int32_t signed_value;

  // profile_idc, constraint_set flags and reserved bits, level_idc.
  if (!buffer->ReadBits(&sps.profile_idc, 8) || !buffer->ConsumeBits(8) ||
      !buffer->ReadBits(&sps.level_idc, 8) || !buffer->ReadExponentialGolomb(&sps.id)) {
    return std::nullopt;
  }
  if (IsHighProfile(sps.profile_idc)) {
    if (!buffer->ReadExponentialGolomb(&sps.chroma_format_idc) || sps.chroma_format_idc > 3) {
      return std::nullopt;
    }
    if (sps.chroma_format_idc == 3 && !buffer->ReadBits(&sps.separate_colour_plane_flag, 1)) {
      return std::nullopt;
    }
    // bit_depth_luma_minus8, bit_depth_chroma_minus8, qpprime_y_zero_transform_bypass_flag.
    if (!buffer->ReadExponentialGolomb(&value) || !buffer->ReadExponentialGolomb(&value) ||
        !buffer->ConsumeBits(1)) {
      return std::nullopt;
    }
    uint32_t scaling_matrix_present;
    if (!buffer->ReadBits(&scaling_matrix_present, 1)) return std::nullopt;
    if (scaling_matrix_present) {
      // Six 4x4 lists of 16 values come first, then the 8x8 lists of 64: two of them, or six for
      // 4:4:4.
      const int lists = sps.chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists; ++i) {
        uint32_t list_present;
        if (!buffer->ReadBits(&list_present, 1)) return std::nullopt;
        if (list_present && !SkipScalingList(buffer, i < 6 ? 16 : 64)) return std::nullopt;
      }
    }
  }
  uint32_t log2_max_frame_num_minus4;
  if (!buffer->ReadExponentialGolomb(&log2_max_frame_num_minus4) || log2_max_frame_num_minus4 > 12) {
    return std::nullopt;
  }
  sps.log2_max_frame_num = log2_max_frame_num_minus4 + 4;
  if (!buffer->ReadExponentialGolomb(&sps.pic_order_cnt_type)) return std::nullopt;
  if (sps.pic_order_cnt_type == 0) {
    uint32_t lsb_minus4;
    if (!buffer->ReadExponentialGolomb(&lsb_minus4) || lsb_minus4 > 12) return std::nullopt;
    sps.log2_max_pic_order_cnt_lsb = lsb_minus4 + 4;
  } else if (sps.pic_order_cnt_type == 1) {
    // Capped at 255, which bounds the loop that steps over the offsets.
    uint32_t cycle;
    if (!buffer->ConsumeBits(1) ||  // delta_pic_order_always_zero_flag
        !buffer->ReadSignedExponentialGolomb(&signed_value) ||
        !buffer->ReadSignedExponentialGolomb(&signed_value) ||
        !buffer->ReadExponentialGolomb(&cycle) || cycle > 255) {
      return std::nullopt;
    }
    for (uint32_t i = 0; i < cycle; ++i) {
      if (!buffer->ReadSignedExponentialGolomb(&signed_value)) return std::nullopt;
    }
  } else if (sps.pic_order_cnt_type > 2) {
    return std::nullopt;
  }
  uint32_t width_in_mbs_minus1, height_in_map_units_minus1;
  if (!buffer->ReadExponentialGolomb(&sps.max_num_ref_frames) ||
      !buffer->ConsumeBits(1) ||  // gaps_in_frame_num_value_allowed_flag
      !buffer->ReadExponentialGolomb(&width_in_mbs_minus1) ||
      !buffer->ReadExponentialGolomb(&height_in_map_units_minus1) ||
      !buffer->ReadBits(&sps.frame_mbs_only_flag, 1)) {
    return std::nullopt;
  }
  // mb_adaptive_frame_field_flag is present only when frame_mbs_only_flag is 0.
  if (!sps.frame_mbs_only_flag && !buffer->ConsumeBits(1)) return std::nullopt;
  uint32_t frame_cropping_flag;
  if (!buffer->ConsumeBits(1) ||  // direct_8x8_inference_flag
      !buffer->ReadBits(&frame_cropping_flag, 1)) {
    return std::nullopt;
  }
  uint32_t crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
  if (frame_cropping_flag &&
      (!buffer->ReadExponentialGolomb(&crop_left) || !buffer->ReadExponentialGolomb(&crop_right) ||
       !buffer->ReadExponentialGolomb(&crop_top) || !buffer->ReadExponentialGolomb(&crop_bottom))) {
    return std::nullopt;
  }

  // 7.4.2.1.1: crop units by ChromaArrayType.
  const uint32_t chroma_array_type = sps.separate_colour_plane_flag ? 0 : sps.chroma_format_idc;
  // Crop offsets count in chroma units: in 4:2:0 one step removes 2 luma columns and 2 luma rows,
  // or 4 rows when frame_mbs_only_flag is 0.
  uint64_t crop_unit_x = 1;
  uint64_t crop_unit_y = 2 - sps.frame_mbs_only_flag;
  if (chroma_array_type != 0) {
    const uint64_t sub_width_c = chroma_array_type == 3 ? 1 : 2;
    const uint64_t sub_height_c = chroma_array_type == 1 ? 2 : 1;
    crop_unit_x = sub_width_c;
    crop_unit_y = sub_height_c * (2 - sps.frame_mbs_only_flag);
  }
  // 64-bit math, since the counts can come close to 2^32. Example: width_in_mbs_minus1 119 gives
  // 1920; height_in_map_units_minus1 67 in a frame-only 4:2:0 stream gives 1088, and crop_bottom 4
  // takes off 8 rows, leaving 1080.
  const uint64_t coded_width = 16 * (uint64_t{width_in_mbs_minus1} + 1);
  const uint64_t coded_height =
      16 * (2 - uint64_t{sps.frame_mbs_only_flag}) * (uint64_t{height_in_map_units_minus1} + 1);
  const uint64_t crop_x = crop_unit_x * (uint64_t{crop_left} + crop_right);
  const uint64_t crop_y = crop_unit_y * (uint64_t{crop_top} + crop_bottom);
  // A crop that leaves no column or row is rejected, so width and height are at least 1, and the
  // UINT32_MAX tests make the casts below lossless.
  if (crop_x >= coded_width || crop_y >= coded_height || coded_width > UINT32_MAX ||
      coded_height > UINT32_MAX) {
    return std::nullopt;
  }
  sps.width = static_cast<uint32_t>(coded_width - crop_x);
  sps.height = static_cast<uint32_t>(coded_height - crop_y);
  return sps;
}

}  // namespace webrtc
