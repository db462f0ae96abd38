/*
 * Holds the main screen's bounds in one function-local static, 414 by 736 until set.
 */
#include "platform/ui/screen.h"

namespace platform::ui {

namespace {
Rect& MainBounds() {
  static Rect bounds{0, 0, 414, 736};
  return bounds;
}
}  // namespace

Rect Screen::mainBounds() { return MainBounds(); }
void Screen::setMainBounds(const Rect& bounds) { MainBounds() = bounds; }

}  // namespace platform::ui
