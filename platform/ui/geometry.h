/*
 * Value types for geometry and colour, copied freely and compared member by member, doubles
 * exactly and without tolerance. A Rect stores just its origin and size; edges and centre are
 * worked out from them on each call, so they cannot go stale.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform::ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  // A negative side counts as empty too; the constructor does not normalise it.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // The max edges are outside, so a point on the border shared by two adjacent rectangles belongs
  // to one of them.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  Rect intersection(const Rect& o) const {
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that only touch give a zero size, never a negative one: x 0..10 and 10..20 yield
    // x0 = 10, width 0.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  bool operator==(const Rect&) const = default;
};

// The largest rectangle of the aspect ratio of `aspect` centred inside `bounds`; `bounds` itself
// when either side of `aspect` is not positive.
Rect AspectFitRect(Size aspect, const Rect& bounds);
// The smallest rectangle of that aspect ratio that covers `bounds`, centred on it.
Rect AspectFillRect(Size aspect, const Rect& bounds);

// Channels are straight, not multiplied by alpha; the default value is fully transparent.
struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color black() { return rgb(0, 0, 0); }
  static constexpr Color white() { return rgb(255, 255, 255); }
  static constexpr Color gray() { return rgb(128, 128, 128); }
  static constexpr Color systemBlue() { return rgb(0, 122, 255); }
  static constexpr Color magenta() { return rgb(255, 0, 255); }
  static constexpr Color systemBackground() { return white(); }
  // Tests alpha alone, so {255, 0, 0, 0} is clear although it does not equal clear().
  bool isClear() const { return a == 0; }
  bool operator==(const Color&) const = default;
};

}  // namespace platform::ui
