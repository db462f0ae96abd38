#pragma once

#include <cstdint>

namespace webrtc {

// Stored and compared as a 32-bit integer; every table indexed by codec type follows it.
enum VideoCodecType : int32_t {
  kVideoCodecGeneric = 0,
  kVideoCodecVP8 = 1,
  kVideoCodecVP9 = 2,
  kVideoCodecAV1 = 3,
  kVideoCodecJPEG = 4,
  kVideoCodecH263 = 5,
  kVideoCodecH264 = 6,
  kVideoCodecH265 = 7,
  kVideoCodecMultiplex = 8,
};

enum class VideoFrameType {
  kEmptyFrame = 0,
  kVideoFrameKey = 3,
  kVideoFrameDelta = 4,
};

}  // namespace webrtc
