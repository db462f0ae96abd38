/*
 * Reads H.265 picture parameter sets, either up to the slice header extension flag or just the two
 * leading ids, and finds the PPS id near the start of a slice segment. ParsePps unescapes its
 * input and hands it to ParsePpsFromRbsp, which reads or skips the fields in syntax order, as the
 * position of a field depends on those before it. Failed reads end in nullopt or false. The
 * methods share no state, and the SPS that a PPS refers to is not consulted.
 */
#include "engine/common_video/h265/h265_pps_parser.h"

#include <vector>

#include "engine/common_video/h265/h265_common.h"
#include "engine/common_video/h265/h265_sps_parser.h"
#include "engine/rtc_base/bit_buffer.h"

namespace webrtc {

std::optional<H265PpsParser::PpsState> H265PpsParser::ParsePps(const uint8_t* data,
                                                               size_t length) {
  std::vector<uint8_t> rbsp = H265::ParseRbsp(data, length);
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  return ParsePpsFromRbsp(&buffer);
}

std::optional<H265PpsParser::PpsState> H265PpsParser::ParsePpsFromRbsp(rtc::BitBuffer* buffer) {
  PpsState pps;
  // Exp-Golomb codes have no fixed length, so even an unwanted one must be decoded to get past it;
  // these two take such values.
  uint32_t skipped;
  int32_t skipped_signed;

  if (!buffer->ReadExponentialGolomb(&pps.id) || !buffer->ReadExponentialGolomb(&pps.sps_id)) {
    return std::nullopt;
  }
  if (!buffer->ReadBits(&pps.dependent_slice_segments_enabled_flag, 1) ||
      !buffer->ReadBits(&pps.output_flag_present_flag, 1) ||
      !buffer->ReadBits(&pps.num_extra_slice_header_bits, 3) ||
      !buffer->ConsumeBits(1) ||  // sign_data_hiding_enabled_flag
      !buffer->ReadBits(&pps.cabac_init_present_flag, 1) ||
      !buffer->ReadExponentialGolomb(&pps.num_ref_idx_l0_default_active_minus1) ||
      !buffer->ReadExponentialGolomb(&pps.num_ref_idx_l1_default_active_minus1)) {
    return std::nullopt;
  }
  if (!buffer->ReadSignedExponentialGolomb(&pps.pic_init_qp_minus26)) return std::nullopt;
  // 8-bit video: init_qp_minus26 lies in -26..25.
  if (pps.pic_init_qp_minus26 < -26 || pps.pic_init_qp_minus26 > 25) return std::nullopt;

  // constrained_intra_pred_flag, transform_skip_enabled_flag.
  if (!buffer->ConsumeBits(2)) return std::nullopt;
  uint32_t cu_qp_delta_enabled_flag;
  if (!buffer->ReadBits(&cu_qp_delta_enabled_flag, 1)) return std::nullopt;
  // diff_cu_qp_delta_depth is in the stream only when the flag is set; reading it regardless would
  // swallow the first chroma offset.
  if (cu_qp_delta_enabled_flag && !buffer->ReadExponentialGolomb(&skipped)) return std::nullopt;
  // pps_cb_qp_offset, pps_cr_qp_offset, pps_slice_chroma_qp_offsets_present_flag.
  if (!buffer->ReadSignedExponentialGolomb(&skipped_signed) ||
      !buffer->ReadSignedExponentialGolomb(&skipped_signed) || !buffer->ConsumeBits(1)) {
    return std::nullopt;
  }

  uint32_t tiles_enabled_flag;
  if (!buffer->ReadBits(&pps.weighted_pred_flag, 1) ||
      !buffer->ReadBits(&pps.weighted_bipred_flag, 1) ||
      !buffer->ConsumeBits(1) ||  // transquant_bypass_enabled_flag
      !buffer->ReadBits(&tiles_enabled_flag, 1) ||
      !buffer->ConsumeBits(1)) {  // entropy_coding_sync_enabled_flag
    return std::nullopt;
  }

  if (tiles_enabled_flag) {
    uint32_t num_tile_columns_minus1, num_tile_rows_minus1, uniform_spacing_flag;
    if (!buffer->ReadExponentialGolomb(&num_tile_columns_minus1) ||
        !buffer->ReadExponentialGolomb(&num_tile_rows_minus1) ||
        !buffer->ReadBits(&uniform_spacing_flag, 1)) {
      return std::nullopt;
    }
    // With uniform spacing the tile sizes follow from the counts and are not sent. Otherwise the
    // stream lists the column widths and row heights except the last of each: 3 columns and 2 rows
    // (minus1 values 2 and 1) make 3 codes.
    if (!uniform_spacing_flag) {
      // Each ue(v) takes at least one bit, so a count above the bits left fails at once
      // instead of looping over a hostile 2^32.
      uint64_t widths_and_heights = uint64_t{num_tile_columns_minus1} + num_tile_rows_minus1;
      // The sum is 64-bit, so two large counts cannot wrap around to a small one and slip past
      // this test.
      if (widths_and_heights > buffer->RemainingBitCount()) return std::nullopt;
      for (uint64_t i = 0; i < widths_and_heights; ++i) {
        if (!buffer->ReadExponentialGolomb(&skipped)) return std::nullopt;
      }
    }
    if (!buffer->ConsumeBits(1)) return std::nullopt;  // loop_filter_across_tiles_enabled_flag
  }

  // pps_loop_filter_across_slices_enabled_flag.
  if (!buffer->ConsumeBits(1)) return std::nullopt;
  uint32_t deblocking_filter_control_present_flag;
  if (!buffer->ReadBits(&deblocking_filter_control_present_flag, 1)) return std::nullopt;
  if (deblocking_filter_control_present_flag) {
    uint32_t disabled_flag;
    if (!buffer->ConsumeBits(1) ||  // deblocking_filter_override_enabled_flag
        !buffer->ReadBits(&disabled_flag, 1)) {
      return std::nullopt;
    }
    // The beta and tc offsets are sent only when the deblocking filter is not disabled.
    if (!disabled_flag && (!buffer->ReadSignedExponentialGolomb(&skipped_signed) ||
                           !buffer->ReadSignedExponentialGolomb(&skipped_signed))) {
      return std::nullopt;
    }
  }

  uint32_t scaling_list_data_present_flag;
  if (!buffer->ReadBits(&scaling_list_data_present_flag, 1)) return std::nullopt;
  // The list syntax is the same in an SPS and a PPS. The skip has to end exactly behind the lists,
  // because lists_modification_present_flag follows directly.
  if (scaling_list_data_present_flag && !H265SpsParser::SkipScalingListData(buffer)) {
    return std::nullopt;
  }
  if (!buffer->ReadBits(&pps.lists_modification_present_flag, 1) ||
      !buffer->ReadExponentialGolomb(&skipped) ||  // log2_parallel_merge_level_minus2
      !buffer->ConsumeBits(1)) {                   // slice_segment_header_extension_present_flag
    return std::nullopt;
  }
  return pps;
}

// Unescapes the input but decodes just the two codes at its start. If the second read fails,
// *pps_id has already been written, so use the outputs only when the result is true.
bool H265PpsParser::ParsePpsIds(const uint8_t* data, size_t length, uint32_t* pps_id,
                                uint32_t* sps_id) {
  std::vector<uint8_t> rbsp = H265::ParseRbsp(data, length);
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  return buffer.ReadExponentialGolomb(pps_id) && buffer.ReadExponentialGolomb(sps_id);
}

std::optional<uint32_t> H265PpsParser::ParsePpsIdFromSliceSegmentLayerRbsp(const uint8_t* data,
                                                                         size_t length,
                                                                         uint8_t nalu_type) {
  // The id follows one flag, or two for NAL types 16 to 23. With type 19 the bits 1 0 1 are two
  // flags and the code for id 0; if the second flag were not skipped, its 0 would be read as the
  // start of a longer code.
  rtc::BitBuffer buffer(data, length);
  // first_slice_segment_in_pic_flag.
  if (!buffer.ConsumeBits(1)) return std::nullopt;
  // IRAP pictures carry no_output_of_prior_pics_flag.
  if (nalu_type >= H265::kBlaWLp && nalu_type <= H265::kRsvIrapVcl23 && !buffer.ConsumeBits(1)) {
    return std::nullopt;
  }
  uint32_t slice_pic_parameter_set_id;
  if (!buffer.ReadExponentialGolomb(&slice_pic_parameter_set_id)) return std::nullopt;
  return slice_pic_parameter_set_id;
}

}  // namespace webrtc
