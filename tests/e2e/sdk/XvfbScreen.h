#pragma once

#include <memory>
#include <string>

// A test's drawing on an X screen: fills it black with a white square. Kept apart from the tests,
// whose headers clash with Xlib's macros.
class XvfbScreen {
 public:
  XvfbScreen();
  ~XvfbScreen();
  bool open(const std::string& display);
  // Black, with a white side x side square whose left edge is at x, centred vertically.
  void drawSquare(int x, int side);

 private:
  struct X;
  std::unique_ptr<X> x_;
};
