/*
 * Builds H.265 SPS and PPS payloads bit by bit from plain field structs, so tests can vary one
 * syntax element and know what a reader should return. A caller fills SpsFields or PpsFields,
 * SpsRbsp or PpsRbsp serializes it in bitstream order, and HevcNalu adds the header and the
 * escaping. Both writers share WriteScalingListData. Elements without a field are written as
 * constants, and the order of the write calls is the syntax itself, so moving one changes every
 * later element.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common_video/h264/h264_common.h"
#include "unit/engine/video/test_bit_writer.h"

namespace webrtc::test {

// Parameter sets written field by field for the readers' tests.
struct SpsFields {
  uint32_t vps_id = 0;
  // Written in three bits; it also sets how many per-layer profile and ordering entries follow.
  uint32_t max_sub_layers_minus1 = 0;
  uint32_t sps_id = 0;
  uint32_t chroma_format_idc = 1;
  uint32_t separate_colour_plane_flag = 0;
  uint32_t width = 1920;
  uint32_t height = 1088;
  bool conformance_window = false;
  // In chroma units, and written only when conformance_window is set.
  uint32_t conf_left = 0, conf_right = 0, conf_top = 0, conf_bottom = 0;
  uint32_t log2_max_poc_lsb_minus4 = 4;
  bool ordering_info_present = true;
  // Layer i is written as base + i, so entries credited to the wrong layer are visible.
  uint32_t dec_pic_buffering_base = 3;
  uint32_t log2_min_cb_minus3 = 0;
  uint32_t log2_diff_max_min_cb = 3;
  bool scaling_list_enabled = false;
  bool scaling_list_data = false;
};

// Writes 20 lists: six for each of the first three sizes and two for the last, where matrix_id
// steps by three.
inline void WriteScalingListData(TestBitWriter* w) {
  for (int size_id = 0; size_id < 4; ++size_id) {
    for (int matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1) {
      // Explicit lists for matrix 0, predicted ones elsewhere.
      if (matrix_id == 0) {
        w->Bit(1);
        // The two larger sizes carry a separate DC value before their coefficients.
        if (size_id > 1) w->Se(4);
        // Larger matrices are still coded as 64 values; only the 4x4 size has 16.
        int coefs = size_id == 0 ? 16 : 64;
        // Deltas cycle through -1, 0, 1, mixing three-bit and one-bit codes, so a reader cannot
        // get by with a fixed width.
        for (int i = 0; i < coefs; ++i) w->Se(i % 3 - 1);
      } else {
        w->Bit(0);
        // Refers one list back. In the last size that is a step of three, so matrix 3 refers to
        // matrix 0.
        w->Ue(1);
      }
    }
  }
}

// The SPS RBSP after the NAL header, with trailing bits.
inline std::vector<uint8_t> SpsRbsp(const SpsFields& f) {
  TestBitWriter w;
  w.Bits(f.vps_id, 4);
  w.Bits(f.max_sub_layers_minus1, 3);
  w.Bit(1);  // temporal id nesting
  // general profile_tier_level: profile byte, compatibility, flags, 43 + 1 bits, level.
  w.Bits(0x01, 8);
  w.Bits(0x60000000, 32);
  w.Bits(0x9, 4);
  w.Bits(0, 43);
  w.Bit(0);
  w.Bits(93, 8);
  for (uint32_t i = 0; i < f.max_sub_layers_minus1; ++i) {
    w.Bit(1);  // profile present
    w.Bit(i % 2);  // level present on odd layers
  }
  if (f.max_sub_layers_minus1 > 0) {
    // Two reserved bits for each unused slot up to eight: with a value of 2, four flag bits and 12
    // filler bits are written.
    for (uint32_t i = f.max_sub_layers_minus1; i < 8; ++i) w.Bits(0, 2);
  }
  for (uint32_t i = 0; i < f.max_sub_layers_minus1; ++i) {
    w.Bits(0x01, 8);
    w.Bits(0x60000000, 32);
    w.Bits(0x9, 4);
    w.Bits(0, 43);
    w.Bit(0);
    // Must follow the level-present flags above, which are set for odd layers only.
    if (i % 2) w.Bits(90, 8);
  }
  w.Ue(f.sps_id);
  w.Ue(f.chroma_format_idc);
  if (f.chroma_format_idc == 3) w.Bit(f.separate_colour_plane_flag);
  w.Ue(f.width);
  w.Ue(f.height);
  w.Bit(f.conformance_window);
  if (f.conformance_window) {
    w.Ue(f.conf_left);
    w.Ue(f.conf_right);
    w.Ue(f.conf_top);
    w.Ue(f.conf_bottom);
  }
  w.Ue(0);
  w.Ue(0);
  w.Ue(f.log2_max_poc_lsb_minus4);
  w.Bit(f.ordering_info_present);
  // Without per-layer info only the highest layer is written, so the loop runs once.
  for (uint32_t i = f.ordering_info_present ? 0 : f.max_sub_layers_minus1;
       i <= f.max_sub_layers_minus1; ++i) {
    w.Ue(f.dec_pic_buffering_base + i);
    w.Ue(1);
    w.Ue(0);
  }
  w.Ue(f.log2_min_cb_minus3);
  w.Ue(f.log2_diff_max_min_cb);
  w.Ue(0);
  w.Ue(3);
  w.Ue(1);
  w.Ue(1);
  w.Bit(f.scaling_list_enabled);
  if (f.scaling_list_enabled) {
    w.Bit(f.scaling_list_data);
    if (f.scaling_list_data) WriteScalingListData(&w);
  }
  // amp_enabled_flag onward: not read.
  w.Bits(0b1101, 4);
  w.Trailing();
  return w.bytes();
}

struct PpsFields {
  uint32_t pps_id = 0;
  uint32_t sps_id = 0;
  uint32_t dependent_slice_segments = 0;
  uint32_t output_flag_present = 0;
  uint32_t num_extra_slice_header_bits = 0;
  uint32_t cabac_init_present = 1;
  uint32_t num_ref_idx_l0 = 0;
  uint32_t num_ref_idx_l1 = 0;
  // Signed and written unchecked, so out-of-range values can be produced on purpose.
  int32_t init_qp_minus26 = 0;
  bool cu_qp_delta = true;
  uint32_t weighted_pred = 0;
  uint32_t weighted_bipred = 0;
  bool tiles = false;
  uint32_t tile_columns_minus1 = 0;
  uint32_t tile_rows_minus1 = 0;
  bool uniform_spacing = true;
  bool deblocking_control = false;
  bool deblocking_disabled = false;
  bool scaling_list_data = false;
  uint32_t lists_modification_present = 0;
};

inline std::vector<uint8_t> PpsRbsp(const PpsFields& f) {
  TestBitWriter w;
  w.Ue(f.pps_id);
  w.Ue(f.sps_id);
  w.Bit(f.dependent_slice_segments);
  w.Bit(f.output_flag_present);
  // Exactly three bits, so values up to 7 fit.
  w.Bits(f.num_extra_slice_header_bits, 3);
  w.Bit(1);  // sign data hiding
  w.Bit(f.cabac_init_present);
  w.Ue(f.num_ref_idx_l0);
  w.Ue(f.num_ref_idx_l1);
  w.Se(f.init_qp_minus26);
  w.Bit(0);
  w.Bit(1);
  w.Bit(f.cu_qp_delta);
  // The depth element exists only when the flag before it is set.
  if (f.cu_qp_delta) w.Ue(1);
  w.Se(-2);
  w.Se(3);
  w.Bit(0);
  w.Bit(f.weighted_pred);
  w.Bit(f.weighted_bipred);
  w.Bit(0);
  w.Bit(f.tiles);
  w.Bit(1);  // entropy coding sync
  if (f.tiles) {
    w.Ue(f.tile_columns_minus1);
    w.Ue(f.tile_rows_minus1);
    w.Bit(f.uniform_spacing);
    if (!f.uniform_spacing) {
      // The last column and row are implied, so one size fewer is sent than there are tiles:
      // tile_columns_minus1 = 3 writes 4, 5, 6.
      for (uint32_t i = 0; i < f.tile_columns_minus1; ++i) w.Ue(4 + i);
      for (uint32_t i = 0; i < f.tile_rows_minus1; ++i) w.Ue(2 + i);
    }
    w.Bit(1);
  }
  w.Bit(1);
  w.Bit(f.deblocking_control);
  if (f.deblocking_control) {
    w.Bit(1);
    w.Bit(f.deblocking_disabled);
    // The two filter offsets are present only while the filter stays enabled.
    if (!f.deblocking_disabled) {
      w.Se(-1);
      w.Se(2);
    }
  }
  w.Bit(f.scaling_list_data);
  if (f.scaling_list_data) WriteScalingListData(&w);
  w.Bit(f.lists_modification_present);
  w.Ue(0);
  w.Bit(0);
  w.Bit(0);  // pps_extension_present_flag
  w.Trailing();
  return w.bytes();
}

// A NAL unit: 2-byte header, then the escaped RBSP.
inline std::vector<uint8_t> HevcNalu(uint8_t type, const std::vector<uint8_t>& rbsp) {
  // The type sits above the lowest bit of the first byte: 33 becomes 0x42. The second byte means
  // layer 0 and temporal id 0.
  std::vector<uint8_t> nalu = {static_cast<uint8_t>(type << 1), 0x01};
  // Appends after the two header bytes already in nalu, which is why the header goes in first.
  H264::WriteRbsp(rbsp.data(), rbsp.size(), &nalu);
  return nalu;
}

}  // namespace webrtc::test
