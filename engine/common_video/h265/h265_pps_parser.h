#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rtc {
class BitBuffer;
}

namespace webrtc {

// Reads a picture parameter set (H.265 7.3.2.3) up to slice_segment_header_extension_present_flag,
// and the PPS id of a slice segment header (7.3.6.1).
class H265PpsParser {
 public:
  struct PpsState {
    uint32_t dependent_slice_segments_enabled_flag = 0;
    uint32_t cabac_init_present_flag = 0;
    uint32_t output_flag_present_flag = 0;
    uint32_t num_extra_slice_header_bits = 0;
    uint32_t num_ref_idx_l0_default_active_minus1 = 0;
    uint32_t num_ref_idx_l1_default_active_minus1 = 0;
    int32_t pic_init_qp_minus26 = 0;
    uint32_t weighted_pred_flag = 0;
    uint32_t weighted_bipred_flag = 0;
    uint32_t lists_modification_present_flag = 0;
    uint32_t id = 0;
    uint32_t sps_id = 0;
  };

  // `data` starts after the 2-byte NAL header and may hold emulation prevention bytes.
  static std::optional<PpsState> ParsePps(const uint8_t* data, size_t length);
  // The same on an unescaped buffer; on success the buffer stands after the last field read.
  static std::optional<PpsState> ParsePpsFromRbsp(rtc::BitBuffer* buffer);

  static bool ParsePpsIds(const uint8_t* data, size_t length, uint32_t* pps_id, uint32_t* sps_id);

  // `data` is a slice segment after its NAL header, read as it is (no unescaping: the id sits
  // within the first bytes, before any emulation prevention can occur in practice).
  static std::optional<uint32_t> ParsePpsIdFromSliceSegmentLayerRbsp(const uint8_t* data,
                                                                     size_t length,
                                                                     uint8_t nalu_type);
};

}  // namespace webrtc
