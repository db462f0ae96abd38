#pragma once

#include <cstdint>
#include <memory>

#include "engine/api/video/video_rotation.h"
#include "platform/media/pixel_buffer.h"

namespace webrtc {

// A raw frame: shared pixels plus its times (RTP, capture in µs, render in ms) and rotation.
struct VideoFrame {
  std::shared_ptr<platform::media::PixelBuffer> buffer;
  uint32_t timestamp_rtp = 0;
  int64_t timestamp_us = 0;
  int64_t render_time_ms = 0;
  VideoRotation rotation = kVideoRotation_0;
  int width() const { return buffer ? buffer->width() : 0; }
  int height() const { return buffer ? buffer->height() : 0; }
};

// Receives frames; OnFrame runs on the producer's thread.
class VideoSinkInterface {
 public:
  virtual ~VideoSinkInterface() = default;
  virtual void OnFrame(const VideoFrame& frame) = 0;
};

}  // namespace webrtc
