/*
 * Builds a text field 40 high, lays it out with its underline and recolours that line when Return
 * is pressed.
 */
#include "app/RTCTextField.h"

using platform::ui::Color;

std::shared_ptr<RTCTextField> RTCTextField::initWithFrame(const platform::ui::Rect& frame) {
  auto v = std::shared_ptr<RTCTextField>(new RTCTextField());
  v->setFrame(frame);
  v->field_ = std::make_shared<platform::ui::TextField>();
  v->field_->setFont({"Roboto", 12});
  v->field_->setPlaceholder("请输入房间号");
  v->field_->setDelegate(v);
  v->addSubview(v->field_);
  return v;
}

void RTCTextField::layoutSubviews() {
  field_->setFrame({8, 0, bounds().width() - 8, 40});
  // The underline is made on the first pass and only moved afterwards, so its colour is kept. In a
  // view 100 wide the field is 92 wide and the line lies at y 38.
  if (!roomTextUnderLine_) {
    roomTextUnderLine_ = std::make_shared<platform::ui::View>();
    roomTextUnderLine_->setBackgroundColor(Color::gray());
    field_->addSubview(roomTextUnderLine_);
  }
  roomTextUnderLine_->setFrame({0, field_->frame().height() - 2, field_->frame().width(), 1});
}

bool RTCTextField::textFieldShouldReturn(platform::ui::TextField& field) {
  if (roomTextUnderLine_) {
    roomTextUnderLine_->setBackgroundColor(field.text().empty() ? Color::gray() : Color::systemBlue());
  }
  field.resignFirstResponder();
  return true;
}
