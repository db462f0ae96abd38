#pragma once

#include <memory>

#include "engine/sdk/components/video_codec/MCloudRTCVideoFrame.h"

// Something that shows frames: a view, an external renderer. Called on the decoder's output
// thread; a nil frame is ignored by implementations.
class MCloudRTCVideoRenderer {
 public:
  virtual ~MCloudRTCVideoRenderer() = default;
  virtual void setSize(int width, int height) = 0;
  virtual void renderFrame(const std::shared_ptr<MCloudRTCVideoFrame>& frame) = 0;
};
