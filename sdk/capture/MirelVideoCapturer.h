#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/capture_geometry.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/capture/MirelMediaCapturer.h"

class MirelVideoCapturer;

// Receiver of a video capturer's output, called on the capturer's frame thread.
class MirelVideoCapturerDelegate : public virtual MirelMediaCapturerDelegate {
 public:
  // An adapt request from the source.
  virtual void capturer(MirelVideoCapturer* capturer, int width, int height, int fps) = 0;
  // Rotation in degrees as the engine counts them: 0, 90, 180, 270.
  virtual void capturer(MirelVideoCapturer* capturer, uint64_t rotation) = 0;
  virtual void capturer(MirelVideoCapturer* capturer, const std::shared_ptr<RtcVideoFrame>& frame) = 0;
};

// A video source: camera, file, an application's capturer or a screen-capture plug-in.
class MirelVideoCapturer : public MirelMediaCapturer {
 public:
  using CaptureSize = platform::media::CaptureSize;

  // Frames per second wanted from the source.
  virtual int32_t fps() const = 0;
  virtual void setFps(int32_t fps) = 0;
  // The capture size wanted.
  virtual CaptureSize resolution() const = 0;
  virtual void setResolution(CaptureSize resolution) = 0;
  // Stored by the capturers of the SDK, not used by them.
  virtual CaptureSize outputCropSize() const = 0;
  virtual void setOutputCropSize(CaptureSize size) = 0;
};
