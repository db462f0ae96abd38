#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

namespace platform::media {

// The format of an uncompressed picture: pixel format and size.
struct ImageFormatDescription {
  PixelFormat pixel_format = PixelFormat::kNV12;
  int width = 0;
  int height = 0;

  static std::shared_ptr<const ImageFormatDescription> CreateForImageBuffer(const PixelBuffer* buffer) {
    if (!buffer) return nullptr;
    return std::make_shared<const ImageFormatDescription>(
        ImageFormatDescription{buffer->format(), buffer->width(), buffer->height()});
  }
};

// One uncompressed video sample: a picture with its timing, as a capture device delivers it and
// as processing plug-ins take and return it. The sample holds the picture.
struct CaptureSampleBuffer {
  std::shared_ptr<PixelBuffer> image_buffer;
  std::shared_ptr<const ImageFormatDescription> format;
  MediaTime presentation_time;
  MediaTime duration;
  MediaTime decode_time;
  bool data_ready = true;
  int64_t num_samples = 1;

  // nullptr without a picture or format.
  static std::shared_ptr<CaptureSampleBuffer> CreateReadyWithImageBuffer(
      std::shared_ptr<PixelBuffer> image, std::shared_ptr<const ImageFormatDescription> format,
      MediaTime presentation_time) {
    if (!image || !format) return nullptr;
    auto s = std::make_shared<CaptureSampleBuffer>();
    s->image_buffer = std::move(image);
    s->format = std::move(format);
    s->presentation_time = presentation_time;
    return s;
  }

  // Exactly one valid sample whose data is ready and which holds a picture.
  bool IsUsable() const { return num_samples == 1 && data_ready && image_buffer != nullptr; }
};

}  // namespace platform::media
