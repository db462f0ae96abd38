#pragma once

#include <memory>

#include "platform/media/pixel_buffer.h"

// A frame buffer over a platform pixel buffer (NV12 or I420).
class MCloudRTCCVPixelBuffer {
 public:
  explicit MCloudRTCCVPixelBuffer(std::shared_ptr<platform::media::PixelBuffer> pixelBuffer)
      : pixelBuffer_(std::move(pixelBuffer)) {}
  const std::shared_ptr<platform::media::PixelBuffer>& pixelBuffer() const { return pixelBuffer_; }
  int width() const { return pixelBuffer_ ? pixelBuffer_->width() : 0; }
  int height() const { return pixelBuffer_ ? pixelBuffer_->height() : 0; }

 private:
  std::shared_ptr<platform::media::PixelBuffer> pixelBuffer_;
};
