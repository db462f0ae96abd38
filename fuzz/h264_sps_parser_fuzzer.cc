// The H.264 SPS reader and start-code scanner on hostile bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common_video/h264/h264_common.h"
#include "engine/common_video/h264/sps_parser.h"

// Checks three properties on a copy of the input: an accepted SPS has a nonzero width and height,
// each NAL unit found ends within the input, and escaping followed by unescaping returns the same
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  auto sps = webrtc::SpsParser::ParseSps(bytes.data(), bytes.size());
  if (sps && (sps->width == 0 || sps->height == 0)) __builtin_trap();
  for (const auto& index : webrtc::H264::FindNaluIndices(bytes.data(), bytes.size())) {
    if (index.payload_start_offset + index.payload_size > size) __builtin_trap();
  }
  std::vector<uint8_t> escaped;
  // Escaping turns 00 00 01 into 00 00 03 01, and ParseRbsp has to drop the 03 again.
  webrtc::H264::WriteRbsp(bytes.data(), bytes.size(), &escaped);
  if (webrtc::H264::ParseRbsp(escaped.data(), escaped.size()) != bytes) __builtin_trap();
  return 0;
}
