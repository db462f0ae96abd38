#pragma once

#include "platform/ui/geometry.h"

namespace platform::ui {

// The main screen: its size in points. The application sets it at start (the window size);
// tests may set it. Main thread.
class Screen {
 public:
  static Rect mainBounds();
  static void setMainBounds(const Rect& bounds);
  static double scale() { return 1; }
};

}  // namespace platform::ui
