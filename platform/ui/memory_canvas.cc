/*
 * Software canvas that paints into an Image it owns. Each drawing call visits the pixels whose
 * centres lie in both its rectangle and the current clip, blends them one by one, then touches the
 * image once so that its version changes.
 */
#include "platform/ui/memory_canvas.h"

#include <cmath>

namespace platform::ui {

// Sides below 1 are raised to 1, because Create returns null for them.
MemoryCanvas::MemoryCanvas(int width, int height)
    : image_(Image::Create(std::max(1, width), std::max(1, height))) {
  clips_.push_back({0, 0, static_cast<double>(image_->width()), static_cast<double>(image_->height())});
}

void MemoryCanvas::clear(Color color) {
  for (int y = 0; y < image_->height(); ++y)
    for (int x = 0; x < image_->width(); ++x) image_->setPixel(x, y, color);
  image_->touch();
}

// Intersecting with the current clip means a nested clip can only narrow the area.
void MemoryCanvas::pushClip(const Rect& rect) { clips_.push_back(clip().intersection(rect)); }

void MemoryCanvas::popClip() {
  // The bottom entry, the whole bitmap, stays, so clip() has an entry even after an extra pop.
  if (clips_.size() > 1) clips_.pop_back();
}

void MemoryCanvas::blend(int x, int y, Color c) {
  if (c.a == 255) {
    image_->setPixel(x, y, c);
    return;
  }
  Color d = image_->pixel(x, y);
  // Source 200 over 100 at alpha 128: (200 * 128 + 100 * 127) / 255 = 150.
  auto mix = [&](uint8_t s, uint8_t t) { return static_cast<uint8_t>((s * c.a + t * (255 - c.a)) / 255); };
  image_->setPixel(x, y, {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b),
                          static_cast<uint8_t>(std::min(255, c.a + d.a * (255 - c.a) / 255))});
}

// Pixel centres inside the intersection of `rect` and the clip.
#define MRTC_FOR_PIXELS(rect)                                                   \
  Rect area = clip().intersection(rect);                                        \
  int x0 = static_cast<int>(std::ceil(area.minX() - 0.5));                      \
  int x1 = static_cast<int>(std::ceil(area.maxX() - 0.5));                      \
  int y0 = static_cast<int>(std::ceil(area.minY() - 0.5));                      \
  int y1 = static_cast<int>(std::ceil(area.maxY() - 0.5));                      \
  for (int y = y0; y < y1; ++y)                                                 \
    for (int x = x0; x < x1; ++x)

void MemoryCanvas::fillRect(const Rect& rect, Color color, double cornerRadius) {
  if (color.isClear() || rect.isEmpty()) return;
  // Capped at half the shorter side, which keeps the clamp bounds below in order.
  double r = std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
  MRTC_FOR_PIXELS(rect) {
    if (r > 0) {
      double px = x + 0.5, py = y + 0.5;
      // The nearest point of the rectangle inset by r; only near a corner can the distance to it
      // exceed r.
      double cx = std::clamp(px, rect.minX() + r, rect.maxX() - r);
      double cy = std::clamp(py, rect.minY() + r, rect.maxY() - r);
      if (std::hypot(px - cx, py - cy) > r) continue;
    }
    blend(x, y, color);
  }
  image_->touch();
}

void MemoryCanvas::drawImage(const Rect& rect, const Image& image) {
  if (rect.isEmpty()) return;
  double sx = image.width() / rect.width(), sy = image.height() / rect.height();
  MRTC_FOR_PIXELS(rect) {
    // Nearest pixel, counted from rect and not from the clipped area, so clipping does not shift
    // the image.
    int ix = std::clamp(static_cast<int>((x + 0.5 - rect.minX()) * sx), 0, image.width() - 1);
    int iy = std::clamp(static_cast<int>((y + 0.5 - rect.minY()) * sy), 0, image.height() - 1);
    Color c = image.pixel(ix, iy);
    if (!c.isClear()) blend(x, y, c);
  }
  image_->touch();
}

#undef MRTC_FOR_PIXELS

}  // namespace platform::ui
