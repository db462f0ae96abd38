#pragma once

#include "platform/ui/control.h"

namespace platform::ui {

// An on/off switch; a tap flips it and sends the value-changed actions.
class Switch : public Control {
 public:
  using Control::Control;

  bool isOn() const { return on_; }
  void setOn(bool on) { on_ = on; }
  void touchEnded(Point point, bool inside) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& rect) override;

 private:
  bool on_ = false;
};

}  // namespace platform::ui
