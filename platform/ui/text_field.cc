/*
 * Hands the field's text to the canvas at each draw and takes back what the user typed.
 */
#include "platform/ui/text_field.h"

namespace platform::ui {

void TextField::pressReturn() {
  if (auto d = delegate()) d->textFieldShouldReturn(*this);
}

void TextField::touchEnded(Point point, bool inside) {
  if (inside && enabled()) becomeFirstResponder();
  Control::touchEnded(point, inside);
}

void TextField::drawContent(Canvas& canvas, const Rect& rect) {
  if (auto edited = canvas.textInput(this, rect, text_, placeholder_, font_, textColor_, enabled())) {
    // Stored before the actions run, so they read the new text.
    text_ = *edited;
    sendActionsForControlEvents(kControlEventValueChanged);
  }
}

}  // namespace platform::ui
