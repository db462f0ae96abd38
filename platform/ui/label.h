/*
 * Keeps a line of text with its style; setters only store values, which drawContent reads at the
 * next draw.
 */
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

// One line of text.
class Label : public View {
 public:
  using View::View;

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  Font font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = color; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  // Shrinking applies to a copy of the font while drawing, so font() still returns the size that
  // was set.
  void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSize_ = adjusts; }

  // Ignores its argument and returns the text's size in the set font, before any shrinking.
  Size sizeThatFits(Size size) const override;

 protected:
  void drawContent(Canvas& canvas, const Rect& rect) override;

 private:
  std::string text_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::kLeft;
  bool adjustsFontSize_ = false;
};

}  // namespace platform::ui
