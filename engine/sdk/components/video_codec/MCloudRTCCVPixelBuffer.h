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

  // Conversions between two buffers, neither of them the receiver's; BT.601 full range. Each
  // writes the source's whole picture (the size of its plane 0) and is true only when both buffers
  // are given, the source has the named format and the destination the target format with planes
  // at least that large; otherwise nothing is written. Any thread.
  static bool NV12ToBGRA(const platform::media::PixelBuffer* source, platform::media::PixelBuffer* destination);
  static bool NV12ToI420(const platform::media::PixelBuffer* source, platform::media::PixelBuffer* destination);
  static bool I420ToNV12(const platform::media::PixelBuffer* source, platform::media::PixelBuffer* destination);
  // BGRA from I420, the same way (for the renderers that take either).
  static bool I420ToBGRA(const platform::media::PixelBuffer* source, platform::media::PixelBuffer* destination);

 private:
  std::shared_ptr<platform::media::PixelBuffer> pixelBuffer_;
};
