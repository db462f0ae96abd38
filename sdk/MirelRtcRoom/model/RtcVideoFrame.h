#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

// A video frame handed between the application, the capture pipeline and the video-process
// plug-in. The frame keeps its pixel buffer alive (shared ownership).
class RtcVideoFrame {
 public:
  using PixelBufferRef = std::shared_ptr<platform::media::PixelBuffer>;

  // nullptr when the pixel buffer is missing.
  static std::shared_ptr<RtcVideoFrame> frameWithPixelBuffer(PixelBufferRef pixelBuffer,
                                                             platform::media::MediaTime time);

  const PixelBufferRef& pixelBuffer() const { return pixelBuffer_; }
  void setPixelBuffer(PixelBufferRef pixelBuffer) { pixelBuffer_ = std::move(pixelBuffer); }

  platform::media::MediaTime time() const { return time_; }
  void setTime(platform::media::MediaTime time) { time_ = time; }

  // The size of the pixel buffer held now (0 without one).
  double width() const { return pixelBuffer_ ? pixelBuffer_->width() : 0.0; }
  double height() const { return pixelBuffer_ ? pixelBuffer_->height() : 0.0; }

  uint64_t rotation() const { return rotation_; }
  void setRotation(uint64_t rotation) { rotation_ = rotation; }

 private:
  RtcVideoFrame(PixelBufferRef pixelBuffer, platform::media::MediaTime time)
      : pixelBuffer_(std::move(pixelBuffer)), time_(time) {}

  PixelBufferRef pixelBuffer_;
  platform::media::MediaTime time_;
  uint64_t rotation_ = 0;
};
