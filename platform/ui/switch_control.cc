/*
 * Flips the state when a touch ends inside an enabled switch, and draws it as a rounded track with
 * a round knob.
 */
#include "platform/ui/switch_control.h"

#include <algorithm>

namespace platform::ui {

void Switch::touchEnded(Point point, bool inside) {
  if (inside && enabled()) {
    // Flipped before the actions run, so they read the new state.
    on_ = !on_;
    sendActionsForControlEvents(kControlEventValueChanged);
  }
  Control::touchEnded(point, inside);
}

void Switch::drawContent(Canvas& canvas, const Rect& rect) {
  double h = std::min(rect.height(), 31.0), w = std::min(rect.width(), 51.0);
  Rect track{rect.minX(), rect.midY() - h / 2, w, h};
  canvas.fillRect(track, on_ ? Color::rgb(52, 199, 89) : Color::rgb(200, 200, 200), h / 2);
  // A 51 by 31 track gives a knob of 27, at 2 from the left edge when off and 22 when on.
  double knob = h - 4;
  double x = on_ ? track.maxX() - knob - 2 : track.minX() + 2;
  canvas.fillRect({x, track.minY() + 2, knob, knob}, Color::white(), knob / 2);
}

}  // namespace platform::ui
