#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/pixel_buffer.h"

namespace platform::media {

// Hands out pixel buffers of one format and size, reusing those nobody holds any more.
// Thread-safe.
class PixelBufferPool {
 public:
  PixelBufferPool(PixelFormat format, int width, int height, size_t max_buffers = 8);

  // nullptr when the size is invalid or every buffer of a full pool is in use.
  std::shared_ptr<PixelBuffer> CreatePixelBuffer();

  PixelFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  const PixelFormat format_;
  const int width_;
  const int height_;
  const size_t max_buffers_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<PixelBuffer>> buffers_;
};

}  // namespace platform::media
