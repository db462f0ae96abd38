#pragma once

#include <memory>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace platform::ui {

// Shows an image according to its content mode.
class ImageView : public View {
 public:
  using View::View;
  explicit ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) {}

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }

 protected:
  void drawContent(Canvas& canvas, const Rect& rect) override;

 private:
  std::shared_ptr<Image> image_;
};

// The rectangle an image of `content` size occupies in `rect` under a content mode.
Rect ContentRect(int contentMode, Size content, const Rect& rect);

}  // namespace platform::ui
