#include "platform/ui/button.h"

namespace platform::ui {

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  return std::make_shared<Button>(type);
}

Button::Button(ButtonType type)
    : type_(type), titleColor_(type == ButtonType::kSystem ? Color::systemBlue() : Color::white()) {
  titleLabel_.setTextAlignment(TextAlignment::kCenter);
  titleLabel_.setFont(Font::system(15));
}

void Button::setTitle(const std::string& title, ControlState state) {
  titles_[static_cast<int>(state)] = title;
}

std::string Button::title(ControlState state) const { return titles_[static_cast<int>(state)]; }

std::string Button::currentTitle() const {
  if (selected() && !titles_[1].empty()) return titles_[1];
  return titles_[0];
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
  images_[static_cast<int>(state)] = std::move(image);
}

std::shared_ptr<Image> Button::image(ControlState state) const {
  return images_[static_cast<int>(state)];
}

std::shared_ptr<Image> Button::currentImage() const {
  if (selected() && images_[1]) return images_[1];
  return images_[0];
}

void Button::drawContent(Canvas& canvas, const Rect& rect) {
  if (auto img = currentImage()) canvas.drawImage(rect, *img);
  std::string title = currentTitle();
  if (title.empty()) return;
  titleLabel_.setText(title);
  titleLabel_.setTextColor(highlighted() ? Color::gray() : titleColor_);
  titleLabel_.setFrame(bounds());
  titleLabel_.render(canvas, rect.origin);
}

}  // namespace platform::ui
