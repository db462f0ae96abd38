#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

// An RGBA bitmap (4 bytes per pixel, rows packed). `version` changes whenever the pixels do, so
// that backends caching a texture know when to upload again.
class Image {
 public:
  static std::shared_ptr<Image> Create(int width, int height);
  // The application's image of that name. The demo ships no bitmaps: a name is drawn as a
  // round badge in a colour of its own, brighter for the "_y" (on) variant of a button image.
  static std::shared_ptr<Image> named(const std::string& name);

  int width() const { return width_; }
  int height() const { return height_; }
  Size size() const { return {static_cast<double>(width_), static_cast<double>(height_)}; }
  uint8_t* data() { return pixels_.data(); }
  const uint8_t* data() const { return pixels_.data(); }
  int stride() const { return width_ * 4; }
  Color pixel(int x, int y) const;
  void setPixel(int x, int y, Color c);

  uint64_t version() const { return version_; }
  void touch() { ++version_; }
  const std::string& name() const { return name_; }

 private:
  Image(int width, int height);

  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 1;
  std::string name_;
};

}  // namespace platform::ui
