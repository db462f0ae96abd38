#pragma once

#include <memory>
#include <optional>

#include "platform/media/pixel_buffer.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"

// The super-resolution plug-in's protocol (type name "MirelRtcVideoSRManager"). The plug-in is
// not part of the SDK; remote views use it on the main thread.
class MirelRtcVideoSRManager : public virtual RTCExtensionObject {
 public:
  // Initialises the engine once; false when it cannot.
  virtual bool create() = 0;
  // The frame rate the plug-in expects for that size; 0 or less when it does not know.
  virtual float probeExpectedFpsForWidth(int width, int height, float targetFps) = 0;
  // Fills `destination` (planar 4:2:0, twice the width and height) from `source` (planar 4:2:0).
  // Empty when the plug-in does not offer enlargement.
  virtual std::optional<bool> videoSR(const std::shared_ptr<platform::media::PixelBuffer>& source,
                                      const std::shared_ptr<platform::media::PixelBuffer>& destination) {
    return std::nullopt;
  }
  virtual bool isSrEngineInited() = 0;
};
