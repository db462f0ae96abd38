/*
 * Unescapes a video parameter set and returns its first four bits, the id (0 to 15), or nullopt if
 * they cannot be read.
 */
#include "engine/common_video/h265/h265_vps_parser.h"

#include <vector>

#include "engine/common_video/h265/h265_common.h"
#include "engine/rtc_base/bit_buffer.h"

namespace webrtc {

std::optional<uint32_t> H265VpsParser::ParseVps(const uint8_t* data, size_t length) {
  std::vector<uint8_t> rbsp = H265::ParseRbsp(data, length);
  rtc::BitBuffer buffer(rbsp.data(), rbsp.size());
  uint32_t vps_id;
  if (!buffer.ReadBits(&vps_id, 4)) return std::nullopt;
  return vps_id;
}

}  // namespace webrtc
