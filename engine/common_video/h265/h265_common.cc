/*
 * Adapts the H.264 start-code scanner and unescaping to H.265, which shares both, and decodes the
 * NAL type from H.265's own header layout.
 */
#include "engine/common_video/h265/h265_common.h"

#include "engine/common_video/h264/h264_common.h"

namespace webrtc {
namespace H265 {

std::vector<NaluIndex> FindNaluIndices(const uint8_t* buffer, size_t buffer_size) {
  std::vector<H264::NaluIndex> found = H264::FindNaluIndices(buffer, buffer_size);
  std::vector<NaluIndex> indices;
  indices.reserve(found.size());
  for (const H264::NaluIndex& index : found) {
    indices.push_back({index.start_offset, index.payload_start_offset, index.payload_size});
  }
  return indices;
}

// The type sits in bits 1 to 6 of the byte: 0x42 gives 33, an SPS.
NaluType ParseNaluType(uint8_t data) { return static_cast<NaluType>((data >> 1) & 0x3F); }

std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t length) {
  return H264::ParseRbsp(data, length);
}

}  // namespace H265
}  // namespace webrtc
