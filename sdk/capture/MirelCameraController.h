#pragma once

#include <cstdint>

#include "platform/media/capture_geometry.h"

// Camera controls. A capturer that is one is treated as a camera: it gets the processing nodes,
// the preview and the recorder in its pipeline, and the facade routes its camera calls to it.
// Called from the main queue.
class MirelCameraController {
 public:
  using CapturePoint = platform::media::CapturePoint;

  virtual ~MirelCameraController() = default;

  virtual void startCamera() = 0;
  virtual void stopCamera() = 0;
  virtual void switchCamera() = 0;
  // true = front.
  virtual void setCameraPosition(bool front) = 0;
  virtual bool usingFrontCamera() const = 0;
  // In the device's normalised focus coordinates.
  virtual void setCameraFocusPoint(CapturePoint point) = 0;
  virtual void setCameraExposurePoint(CapturePoint point) = 0;
  virtual void setTorchOn(bool on) = 0;
  virtual void setOutputVideoMirrored(bool mirrored) = 0;
  virtual bool enableAutoUpdateOrientation() const = 0;
  virtual void setEnableAutoUpdateOrientation(bool enable) = 0;
  // A device orientation: 1 portrait, 2 upside down, 3 landscape left, 4 landscape right,
  // 5 face up, 6 face down, 0 unknown.
  virtual int64_t outputOrientation() const = 0;
  virtual void setOutputOrientation(int64_t orientation) = 0;
};
