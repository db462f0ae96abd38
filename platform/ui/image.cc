/*
 * Stores RGBA pixels and paints placeholder badges for named images. Reads outside the bitmap give
 * clear and writes there are dropped, so drawing code need not check bounds. setPixel leaves the
 * version alone; code that changes an image already in use calls touch() once after the batch.
 */
#include "platform/ui/image.h"

#include <cmath>
#include <functional>

namespace platform::ui {

Image::Image(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4, 0) {}

std::shared_ptr<Image> Image::Create(int width, int height) {
  // The largest bitmap allowed takes 16384 * 16384 * 4 bytes, which is 1 GiB.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  return std::shared_ptr<Image>(new Image(width, height));
}

Color Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

std::shared_ptr<Image> Image::named(const std::string& name) {
  if (name.empty()) return nullptr;
  constexpr int kSide = 64;
  auto image = Create(kSide, kSide);
  image->name_ = name;
  bool on = name.find("_y.") != std::string::npos;
  std::string base = name.substr(0, name.find_last_of("_."));
  size_t h = std::hash<std::string>{}(base);
  // Channels fall in 80..199, leaving the white rim visible.
  Color c = Color::rgb(80 + h % 120, 80 + (h >> 8) % 120, 80 + (h >> 16) % 120);
  if (on) c = Color::rgb(std::min(255, c.r + 90), std::min(255, c.g + 90), std::min(255, c.b + 90));
  double r = kSide / 2.0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      // Distances are from pixel centres: r is 32, so those beyond 29 form the rim and corners
      // stay clear.
      if (d <= r) image->setPixel(x, y, d > r - 3 ? Color::white() : c);
    }
  }
  return image;
}

}  // namespace platform::ui
