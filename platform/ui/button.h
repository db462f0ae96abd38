#pragma once

#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"

namespace platform::ui {

enum class ButtonType { kCustom, kSystem };
enum class ControlState { kNormal, kSelected };

// A button with a title and an image for the normal and the selected state.
class Button : public Control {
 public:
  static std::shared_ptr<Button> buttonWithType(ButtonType type);
  explicit Button(ButtonType type = ButtonType::kCustom);

  ButtonType buttonType() const { return type_; }
  void setTitle(const std::string& title, ControlState state);
  std::string title(ControlState state) const;
  std::string currentTitle() const;
  void setImage(std::shared_ptr<Image> image, ControlState state);
  std::shared_ptr<Image> image(ControlState state) const;
  // The image shown now: the selected one when selected and set, else the normal one.
  std::shared_ptr<Image> currentImage() const;
  void setTitleColor(Color color) { titleColor_ = color; }
  Label& titleLabel() { return titleLabel_; }

 protected:
  void drawContent(Canvas& canvas, const Rect& rect) override;

 private:
  ButtonType type_;
  std::string titles_[2];
  std::shared_ptr<Image> images_[2];
  Color titleColor_;
  Label titleLabel_;
};

}  // namespace platform::ui
