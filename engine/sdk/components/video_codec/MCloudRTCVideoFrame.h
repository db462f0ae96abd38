#pragma once

#include <cstdint>
#include <memory>

#include "engine/api/video/video_rotation.h"
#include "engine/sdk/components/video_codec/MCloudRTCCVPixelBuffer.h"

// A platform video frame: its buffer, rotation, capture time in ns, RTP time stamp and the
// presentation time the decoders reorder by (0 unless set).
struct MCloudRTCVideoFrame {
  std::shared_ptr<MCloudRTCCVPixelBuffer> buffer;
  webrtc::VideoRotation rotation = webrtc::kVideoRotation_0;
  int64_t timeStampNs = 0;
  int32_t timeStamp = 0;
  int32_t pts = 0;

  int width() const { return buffer ? buffer->width() : 0; }
  int height() const { return buffer ? buffer->height() : 0; }
};
