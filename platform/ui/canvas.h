#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/media/pixel_buffer.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace platform::ui {

struct Font {
  std::string name;
  double size = 17;
  static Font system(double size) { return {"", size}; }
};

enum class TextAlignment { kLeft, kCenter, kRight };

// Where a window draws itself: the headless backend's bitmap or the SDL window. Coordinates are
// window points; one point is one pixel. Used on the main thread only.
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual Size size() const = 0;
  // Clipping nests; the effective clip is the intersection of the pushed rectangles.
  virtual void pushClip(const Rect& rect) = 0;
  virtual void popClip() = 0;

  virtual void fillRect(const Rect& rect, Color color, double cornerRadius = 0) = 0;
  // The image scaled into `rect`.
  virtual void drawImage(const Rect& rect, const Image& image) = 0;
  virtual void drawText(const Rect& box, const std::string& text, const Font& font, Color color,
                        TextAlignment alignment) = 0;
  virtual Size measureText(const std::string& text, const Font& font) const;

  // A YUV picture (NV12 or I420) drawn by the backend's own video path (OpenGL) into `rect` under
  // a content mode, turned clockwise by `rotation` degrees and mirrored when asked. False when
  // the backend has none; the caller then draws an image.
  virtual bool drawVideo(const Rect& rect, std::shared_ptr<media::PixelBuffer> picture, int rotation, bool mirrored,
                         int contentMode) {
    return false;
  }

  // An editable text box. An interactive backend lets the user edit it and returns the new text
  // when it changed; the default only draws the text (or the placeholder in gray).
  virtual std::optional<std::string> textInput(const void* id, const Rect& box,
                                               const std::string& text,
                                               const std::string& placeholder, const Font& font,
                                               Color color, bool enabled);
};

}  // namespace platform::ui
