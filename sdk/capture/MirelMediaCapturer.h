#pragma once

#include <memory>

#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"

// Base of every capturer delegate; it has no methods of its own.
class MirelMediaCapturerDelegate {
 public:
  virtual ~MirelMediaCapturerDelegate() = default;
};

// A source of local media. Capturers are plug-in objects too (screen capturers are looked up by
// name), hence the extension root.
class MirelMediaCapturer : public virtual RTCExtensionObject {
 public:
  // Called once by the capture controller, with itself. A capturer keeps the delegate weakly and
  // only when it is a MirelVideoCapturerDelegate.
  virtual void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) = 0;
  virtual void startCapture() = 0;
  virtual void stopCapture() = 0;
};
