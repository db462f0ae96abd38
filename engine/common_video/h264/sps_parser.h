#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rtc {
class BitBuffer;
}

namespace webrtc {

// Reads an H.264 sequence parameter set (7.3.2.1.1) up to the frame cropping fields: the
// picture size and the ids the receive path needs.
class SpsParser {
 public:
  struct SpsState {
    uint32_t width = 0;   // after cropping
    uint32_t height = 0;
    uint32_t profile_idc = 0;
    uint32_t level_idc = 0;
    uint32_t chroma_format_idc = 1;
    uint32_t separate_colour_plane_flag = 0;
    uint32_t log2_max_frame_num = 4;
    uint32_t pic_order_cnt_type = 0;
    uint32_t log2_max_pic_order_cnt_lsb = 4;
    uint32_t max_num_ref_frames = 0;
    uint32_t frame_mbs_only_flag = 0;
    uint32_t id = 0;
  };

  // `data` starts after the 1-byte NAL header and may hold emulation prevention bytes.
  static std::optional<SpsState> ParseSps(const uint8_t* data, size_t length);
  static std::optional<SpsState> ParseSpsFromRbsp(rtc::BitBuffer* buffer);
};

}  // namespace webrtc
