/*
 * Draws the test picture over its own Xlib connection, separate from the one that captures it;
 * open must succeed before drawSquare has an effect.
 */
#include "e2e/sdk/XvfbScreen.h"

#include <X11/Xlib.h>

struct XvfbScreen::X {
  Display* display = nullptr;
  Window root = 0;
  GC gc{};
};

XvfbScreen::XvfbScreen() : x_(std::make_unique<X>()) {}

XvfbScreen::~XvfbScreen() {
  // Without a successful open there is nothing to free. The GC goes first, as it needs the live
  // connection.
  if (!x_->display) return;
  XFreeGC(x_->display, x_->gc);
  XCloseDisplay(x_->display);
}

bool XvfbScreen::open(const std::string& display) {
  x_->display = XOpenDisplay(display.c_str());
  if (!x_->display) return false;
  x_->root = DefaultRootWindow(x_->display);
  x_->gc = XCreateGC(x_->display, x_->root, 0, nullptr);
  return true;
}

void XvfbScreen::drawSquare(int x, int side) {
  Display* d = x_->display;
  if (!d) return;
  const int screen = DefaultScreen(d);
  XSetForeground(d, x_->gc, BlackPixel(d, screen));
  XFillRectangle(d, x_->root, x_->gc, 0, 0, unsigned(DisplayWidth(d, screen)), unsigned(DisplayHeight(d, screen)));
  XSetForeground(d, x_->gc, WhitePixel(d, screen));
  XFillRectangle(d, x_->root, x_->gc, x, (DisplayHeight(d, screen) - side) / 2, unsigned(side), unsigned(side));
  // Xlib buffers requests; XSync sends them and waits until the server has handled them, so the
  // square is on the screen on return.
  XSync(d, False);
}
