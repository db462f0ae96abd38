#pragma once

#include <memory>
#include <vector>

#include "platform/ui/canvas.h"

namespace platform::ui {

// A canvas over an RGBA bitmap in memory: the headless backend's screen and the tests' eyes.
// Text is not rasterised (no fonts are needed headless); rectangles and images are.
class MemoryCanvas : public Canvas {
 public:
  MemoryCanvas(int width, int height);

  const Image& image() const { return *image_; }
  Color pixel(int x, int y) const { return image_->pixel(x, y); }
  void clear(Color color);

  Size size() const override { return image_->size(); }
  void pushClip(const Rect& rect) override;
  void popClip() override;
  void fillRect(const Rect& rect, Color color, double cornerRadius) override;
  void drawImage(const Rect& rect, const Image& image) override;
  void drawText(const Rect&, const std::string&, const Font&, Color, TextAlignment) override {}

 private:
  Rect clip() const { return clips_.back(); }
  void blend(int x, int y, Color c);

  std::shared_ptr<Image> image_;
  std::vector<Rect> clips_;
};

}  // namespace platform::ui
