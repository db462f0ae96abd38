/*
 * Wraps a platform text field as a row of fixed height and acts as that field's delegate.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

// One text field with an underline.
class RTCTextField : public platform::ui::View, public platform::ui::TextFieldDelegate {
 public:
  // The only way to get an instance; it fills field_, on which the inline text methods rely.
  static std::shared_ptr<RTCTextField> initWithFrame(const platform::ui::Rect& frame);

  void layoutSubviews() override;
  // Takes the offered width but fixes the height at 40, the height layoutSubviews gives the field.
  platform::ui::Size sizeThatFits(platform::ui::Size size) const override { return {size.width, 40}; }
  std::string roomText() const { return field_->text(); }
  void setRoomText(const std::string& text) { field_->setText(text); }
  void setPlaceHolder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }
  void setTextFieldEnable(bool enable) { field_->setEnabled(enable); }
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  const std::shared_ptr<platform::ui::TextField>& field() const { return field_; }
  const std::shared_ptr<platform::ui::View>& underLine() const { return roomTextUnderLine_; }

 private:
  RTCTextField() = default;

  std::shared_ptr<platform::ui::TextField> field_;
  // Null until the first layoutSubviews, which is why textFieldShouldReturn checks it.
  std::shared_ptr<platform::ui::View> roomTextUnderLine_;
};
