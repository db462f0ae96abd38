#include "platform/ui/canvas.h"

namespace platform::ui {

Size Canvas::measureText(const std::string& text, const Font& font) const {
  // Counts code points, not bytes, so that wide text is not measured three times too long.
  size_t glyphs = 0;
  for (unsigned char c : text) glyphs += (c & 0xC0) != 0x80;
  return {glyphs * font.size * 0.6, font.size * 1.2};
}

std::optional<std::string> Canvas::textInput(const void*, const Rect& box, const std::string& text,
                                             const std::string& placeholder, const Font& font,
                                             Color color, bool) {
  if (text.empty()) {
    drawText(box, placeholder, font, Color::gray(), TextAlignment::kLeft);
  } else {
    drawText(box, text, font, color, TextAlignment::kLeft);
  }
  return std::nullopt;
}

}  // namespace platform::ui
