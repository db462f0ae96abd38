/*
 * Places an image in the view's rectangle by content mode and draws it, or draws nothing without
 * an image.
 */
#include "platform/ui/image_view.h"

namespace platform::ui {

Rect ContentRect(int contentMode, Size content, const Rect& rect) {
  switch (contentMode) {
    case kScaleAspectFit:
      return AspectFitRect(content, rect);
    case kScaleAspectFill:
      return AspectFillRect(content, rect);
    default:
      return rect;
  }
}

void ImageView::drawContent(Canvas& canvas, const Rect& rect) {
  if (!image_ || rect.isEmpty()) return;
  // Aspect fill can reach past rect; the clip cuts the overhang.
  canvas.pushClip(rect);
  canvas.drawImage(ContentRect(contentMode(), image_->size(), rect), *image_);
  canvas.popClip();
}

}  // namespace platform::ui
