/*
 * Measures and draws the text, shrinking an overlong line only when asked to.
 */
#include "platform/ui/label.h"

namespace platform::ui {

Size Label::sizeThatFits(Size) const {
  // Measured with the headless metrics; the SDL backend's font is close to them.
  struct Metrics : Canvas {
    // Empty bodies, since only the inherited measureText is used.
    Size size() const override { return {}; }
    void pushClip(const Rect&) override {}
    void popClip() override {}
    void fillRect(const Rect&, Color, double) override {}
    void drawImage(const Rect&, const Image&) override {}
    void drawText(const Rect&, const std::string&, const Font&, Color, TextAlignment) override {}
  } metrics;
  return metrics.measureText(text_, font_);
}

void Label::drawContent(Canvas& canvas, const Rect& rect) {
  if (text_.empty()) return;
  Font font = font_;
  if (adjustsFontSize_) {
    double w = canvas.measureText(text_, font).width;
    // A 17-point text 200 wide in a 100 wide rect gets 8.5; at the floor of 6 it may still
    // overflow.
    if (w > rect.width() && w > 0) font.size = std::max(6.0, font.size * rect.width() / w);
  }
  canvas.drawText(rect, text_, font, textColor_, alignment_);
}

}  // namespace platform::ui
