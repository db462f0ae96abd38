/*
 * Reads an H.265 sequence parameter set up to its scaling lists and derives the picture size left
 * by the conformance window. ParseSps unescapes the bytes and passes them to ParseSpsFromRbsp,
 * which takes the fields strictly in order, since one starts where the previous one ended. The
 * sub-layer count read near the start steers several later loops. SkipScalingListData also serves
 * the PPS reader. No state outlives a call, and a failed read yields nullopt or false.
 */
#include "engine/common_video/h265/h265_sps_parser.h"

#include <algorithm>

#include "engine/common_video/h265/h265_common.h"
#include "engine/rtc_base/bit_buffer.h"

namespace webrtc {
namespace {

// general_ or sub_layer_ profile fields after profile_space/tier/idc: 32 compatibility flags,
// 4 source flags, 43 reserved/constraint bits and 1 more bit.
bool SkipProfileBody(rtc::BitBuffer* buffer) {
  // The first byte holds profile_space, tier_flag and profile_idc. Together this is 8 + 32 + 4 +
  // 43 + 1 = 88 bits; the level byte is left to the caller, because a sub-layer has a separate
  // presence flag for it.
  return buffer->ConsumeBytes(1) && buffer->ConsumeBytes(4) && buffer->ConsumeBits(4) &&
         buffer->ConsumeBits(43) && buffer->ConsumeBits(1);
}

}  // namespace

bool H265SpsParser::SkipScalingListData(rtc::BitBuffer* buffer) {
  for (int size_id = 0; size_id < 4; ++size_id) {
    // Sizes 0 to 2 have six matrices, while the 32x32 size has two, with ids 0 and 3, hence the
    // step of 3.
    for (int matrix_id = 0; matrix_id < 6; matrix_id += (size_id == 3) ? 3 : 1) {
      uint32_t pred_mode_flag;
      if (!buffer->ReadBits(&pred_mode_flag, 1)) return false;
      // Flag 0 means that the list is taken from a reference list: one delta is sent and no
      // coefficients.
      if (pred_mode_flag == 0) {
        uint32_t pred_matrix_id_delta;
        if (!buffer->ReadExponentialGolomb(&pred_matrix_id_delta)) return false;
        continue;
      }
      int32_t ignored;
      // The 16x16 and 32x32 lists send a DC coefficient ahead of the others.
      if (size_id > 1 && !buffer->ReadSignedExponentialGolomb(&ignored)) return false;
      // Gives 16 for size_id 0 and 64 for size_id 1. Sizes 2 and 3 would give 256 and 1024 but are
      // capped, as their lists are sent as 8x8 too.
      int coef_num = std::min(64, 1 << (4 + (size_id << 1)));
      for (int i = 0; i < coef_num; ++i) {
        if (!buffer->ReadSignedExponentialGolomb(&ignored)) return false;
      }
    }
  }
  return true;
}

std::optional<H265SpsParser::SpsState> H265SpsParser::ParseSps(const uint8_t* data,
                                                               size_t length) {
  std::vector<uint8_t> rbsp = H265::ParseRbsp(data, length);
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  return ParseSpsFromRbsp(&buffer);
}

std::optional<H265SpsParser::SpsState> H265SpsParser::ParseSpsFromRbsp(rtc::BitBuffer* buffer) {
  SpsState sps;
  uint32_t skipped;

  // sps_video_parameter_set_id u(4), sps_max_sub_layers_minus1 u(3).
  if (!buffer->ReadBits(&sps.vps_id, 4)) return std::nullopt;
  if (!buffer->ReadBits(&sps.sps_max_sub_layers_minus1, 3)) return std::nullopt;
  // Three bits hold at most 7, so this vector has 1 to 8 entries and the flag arrays of 8 below
  // have room for the sub-layers.
  sps.sps_max_dec_pic_buffering_minus1.assign(sps.sps_max_sub_layers_minus1 + 1, 0);

  // sps_temporal_id_nesting_flag, then profile_tier_level(1, sps_max_sub_layers_minus1).
  if (!buffer->ConsumeBits(1)) return std::nullopt;
  if (!SkipProfileBody(buffer)) return std::nullopt;
  if (!buffer->ConsumeBytes(1)) return std::nullopt;  // general_level_idc

  const uint32_t sub_layers = sps.sps_max_sub_layers_minus1;
  bool profile_present[8] = {};
  bool level_present[8] = {};
  // The presence flags of the sub-layers come as one block ahead of their data, so they are stored
  // here and used by the second loop.
  for (uint32_t i = 0; i < sub_layers; ++i) {
    uint32_t flag;
    if (!buffer->ReadBits(&flag, 1)) return std::nullopt;
    profile_present[i] = flag != 0;
    if (!buffer->ReadBits(&flag, 1)) return std::nullopt;
    level_present[i] = flag != 0;
  }
  // Once there is a sub-layer, the flag pairs are padded to 8 pairs: 2 sub-layers are followed by
  // 6 reserved pairs. With none, the padding is absent too.
  if (sub_layers > 0) {
    for (uint32_t i = sub_layers; i < 8; ++i) {
      if (!buffer->ConsumeBits(2)) return std::nullopt;  // reserved_zero_2bits
    }
  }
  for (uint32_t i = 0; i < sub_layers; ++i) {
    if (profile_present[i] && !SkipProfileBody(buffer)) return std::nullopt;
    if (level_present[i] && !buffer->ConsumeBytes(1)) return std::nullopt;
  }

  if (!buffer->ReadExponentialGolomb(&sps.id)) return std::nullopt;
  if (!buffer->ReadExponentialGolomb(&sps.chroma_format_idc)) return std::nullopt;
  if (sps.chroma_format_idc == 3 && !buffer->ReadBits(&sps.separate_colour_plane_flag, 1)) {
    return std::nullopt;
  }

  if (!buffer->ReadExponentialGolomb(&sps.pic_width_in_luma_samples)) return std::nullopt;
  if (!buffer->ReadExponentialGolomb(&sps.pic_height_in_luma_samples)) return std::nullopt;
  uint32_t conformance_window_flag;
  if (!buffer->ReadBits(&conformance_window_flag, 1)) return std::nullopt;
  uint32_t conf_win_left = 0, conf_win_right = 0, conf_win_top = 0, conf_win_bottom = 0;
  if (conformance_window_flag) {
    if (!buffer->ReadExponentialGolomb(&conf_win_left) ||
        !buffer->ReadExponentialGolomb(&conf_win_right) ||
        !buffer->ReadExponentialGolomb(&conf_win_top) ||
        !buffer->ReadExponentialGolomb(&conf_win_bottom)) {
      return std::nullopt;
    }
  }

  // bit_depth_luma_minus8, bit_depth_chroma_minus8.
  if (!buffer->ReadExponentialGolomb(&skipped) || !buffer->ReadExponentialGolomb(&skipped)) {
    return std::nullopt;
  }
  if (!buffer->ReadExponentialGolomb(&sps.log2_max_pic_order_cnt_lsb_minus4)) {
    return std::nullopt;
  }

  uint32_t ordering_info_present;
  if (!buffer->ReadBits(&ordering_info_present, 1)) return std::nullopt;
  // With the flag at 0 the stream holds a single set of values, the one for the highest sub-layer,
  // so the loop runs once with i equal to sub_layers.
  for (uint32_t i = ordering_info_present ? 0 : sub_layers; i <= sub_layers; ++i) {
    if (!buffer->ReadExponentialGolomb(&sps.sps_max_dec_pic_buffering_minus1[i])) {
      return std::nullopt;
    }
    // sps_max_num_reorder_pics, sps_max_latency_increase_plus1.
    if (!buffer->ReadExponentialGolomb(&skipped) || !buffer->ReadExponentialGolomb(&skipped)) {
      return std::nullopt;
    }
  }

  if (!buffer->ReadExponentialGolomb(&sps.log2_min_luma_coding_block_size_minus3) ||
      !buffer->ReadExponentialGolomb(&sps.log2_diff_max_min_luma_coding_block_size)) {
    return std::nullopt;
  }
  // Transform block sizes and the two transform hierarchy depths.
  for (int i = 0; i < 4; ++i) {
    if (!buffer->ReadExponentialGolomb(&skipped)) return std::nullopt;
  }

  uint32_t scaling_list_enabled_flag;
  if (!buffer->ReadBits(&scaling_list_enabled_flag, 1)) return std::nullopt;
  if (scaling_list_enabled_flag) {
    uint32_t data_present;
    if (!buffer->ReadBits(&data_present, 1)) return std::nullopt;
    // Enabled lists without data mean the default lists, and there is nothing to skip.
    if (data_present && !SkipScalingListData(buffer)) return std::nullopt;
  }

  // Table 6-1: SubWidthC and SubHeightC.
  const bool shared_planes = sps.separate_colour_plane_flag == 0;
  // Window offsets count in chroma units: in 4:2:0 a conf_win_bottom of 4 removes 8 luma rows,
  // turning 1088 into 1080.
  const uint64_t sub_width_c =
      ((sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2) && shared_planes) ? 2 : 1;
  const uint64_t sub_height_c = (sps.chroma_format_idc == 1 && shared_planes) ? 2 : 1;
  // Offsets that crop more than the picture holds are a broken stream, not a size.
  const uint64_t crop_x = sub_width_c * (uint64_t{conf_win_left} + conf_win_right);
  const uint64_t crop_y = sub_height_c * (uint64_t{conf_win_top} + conf_win_bottom);
  if (crop_x > sps.pic_width_in_luma_samples || crop_y > sps.pic_height_in_luma_samples) {
    return std::nullopt;
  }
  // The test above bounds both crops by the 32-bit picture size, so the casts lose nothing and the
  // subtractions cannot wrap.
  sps.width = sps.pic_width_in_luma_samples - static_cast<uint32_t>(crop_x);
  sps.height = sps.pic_height_in_luma_samples - static_cast<uint32_t>(crop_y);
  return sps;
}

}  // namespace webrtc

