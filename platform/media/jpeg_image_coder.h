#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/media/pixel_buffer.h"

namespace platform::media {

// Still-image JPEG for the JPEG video codec, over libavcodec's mjpeg coders (4:2:0, full
// range). Stateless and thread-safe.
class JpegImageCoder {
 public:
  // A complete JPEG file of `image` at `quality` (0..1, higher is better); empty on failure.
  static std::vector<uint8_t> Encode(const PixelBuffer& image, float quality);
  // The picture of a JPEG file as I420; nullptr when the bytes are no JPEG.
  static std::shared_ptr<PixelBuffer> Decode(std::span<const uint8_t> jpeg);
};

}  // namespace platform::media
