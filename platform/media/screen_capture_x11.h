#pragma once

#include <memory>
#include <string>

#include "platform/media/capture_geometry.h"
#include "platform/media/pixel_buffer.h"

namespace platform::media {

// Captures an X11 screen (the root window of the default screen) through the MIT shared-memory
// extension. One object per capture; not thread-safe: open, grab and close on one thread.
class X11ScreenCapture {
 public:
  enum class Error { kNone, kNoDisplay, kNoSharedMemory, kUnsupportedFormat };

  // display: an X display name; empty uses $DISPLAY. Null with the reason when the display
  // cannot be opened, has no shared-memory extension or is not a 24-bit true-colour screen.
  static std::unique_ptr<X11ScreenCapture> Open(const std::string& display, Error* error,
                                                std::string* description);
  ~X11ScreenCapture();

  int width() const { return width_; }
  int height() const { return height_; }

  // The screen as it is now, as NV12, scaled to fit inside `fit` (keeping the aspect ratio, even
  // sides) when fit is not zero and smaller than the screen. Null when the grab failed (the
  // display went away).
  std::shared_ptr<PixelBuffer> Grab(CaptureSize fit = {});

 private:
  struct X;
  X11ScreenCapture();

  std::unique_ptr<X> x_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace platform::media
