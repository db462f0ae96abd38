#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rtc {
class BitBuffer;
}

namespace webrtc {

// Reads a sequence parameter set (H.265 7.3.2.2) up to and including its scaling lists.
class H265SpsParser {
 public:
  struct SpsState {
    uint32_t sps_max_sub_layers_minus1 = 0;
    uint32_t chroma_format_idc = 0;
    uint32_t separate_colour_plane_flag = 0;
    uint32_t pic_width_in_luma_samples = 0;
    uint32_t pic_height_in_luma_samples = 0;
    uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
    std::vector<uint32_t> sps_max_dec_pic_buffering_minus1;
    uint32_t log2_min_luma_coding_block_size_minus3 = 0;
    uint32_t log2_diff_max_min_luma_coding_block_size = 0;
    uint32_t width = 0;   // after the conformance window
    uint32_t height = 0;
    uint32_t id = 0;
    uint32_t vps_id = 0;
  };

  // `data` starts after the 2-byte NAL header and may hold emulation prevention bytes.
  static std::optional<SpsState> ParseSps(const uint8_t* data, size_t length);

  // The same on an unescaped buffer; on success the buffer stands after the scaling lists.
  static std::optional<SpsState> ParseSpsFromRbsp(rtc::BitBuffer* buffer);

  // Consumes scaling_list_data() (7.3.4); shared with the PPS reader.
  static bool SkipScalingListData(rtc::BitBuffer* buffer);
};

}  // namespace webrtc
