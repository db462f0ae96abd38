/*
 * Declares a text input and the delegate it consults on return. The field holds the text and style
 * that drawing hands to the canvas, which may answer with edited text.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/control.h"

namespace platform::ui {

// Named ahead because the delegate's method takes a field by reference.
class TextField;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  // Overriding it is optional, and pressReturn ignores the answer.
  virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

// An editable line of text. The SDL backend edits it in place; headless, text is set by code.
class TextField : public Control {
 public:
  using Control::Control;

  const std::string& text() const { return text_; }
  // Sends no value-changed action; that follows the user's edits.
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  Font font() const { return font_; }
  void setFont(Font font) { font_ = std::move(font); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = color; }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
  // Null when no delegate was set or it is gone; the returned pointer keeps it alive while the
  // caller uses it.
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

  bool isFirstResponder() const { return firstResponder_; }
  void becomeFirstResponder() { firstResponder_ = true; }
  void resignFirstResponder() { firstResponder_ = false; }
  // The return key: asks the delegate, as the platform does.
  void pressReturn();

  void touchEnded(Point point, bool inside) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& rect) override;

 private:
  std::string text_;
  std::string placeholder_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  std::weak_ptr<TextFieldDelegate> delegate_;
  // A plain flag: drawing neither reads nor changes it, so the editing focus inside the canvas is
  // separate.
  bool firstResponder_ = false;
};

}  // namespace platform::ui
