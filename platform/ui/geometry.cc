/*
 * Scales an aspect uniformly about the centre of the bounds: the smaller side ratio fits inside,
 * the larger covers.
 */
#include "platform/ui/geometry.h"

namespace platform::ui {

Rect AspectFitRect(Size aspect, const Rect& bounds) {
  if (aspect.width <= 0 || aspect.height <= 0) return bounds;
  // 16x9 in 100x100 at the origin: min(6.25, 11.11) gives 100 x 56.25, with y at 21.875.
  double scale = std::min(bounds.width() / aspect.width, bounds.height() / aspect.height);
  double w = aspect.width * scale, h = aspect.height * scale;
  return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
}

Rect AspectFillRect(Size aspect, const Rect& bounds) {
  if (aspect.width <= 0 || aspect.height <= 0) return bounds;
  double scale = std::max(bounds.width() / aspect.width, bounds.height() / aspect.height);
  double w = aspect.width * scale, h = aspect.height * scale;
  return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
}

}  // namespace platform::ui
