/*
 * Keeps the window's subviews in step with the chain of presented controllers and routes touches
 * to the top one. Layout rebuilds the order from the chain, and a touch goes down and up on the
 * same view through the weak touched_.
 */
#include "platform/ui/window.h"

#include "platform/ui/text_field.h"

namespace platform::ui {

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview();
  root_ = std::move(controller);
  setNeedsLayout();
}

std::vector<std::shared_ptr<ViewController>> Window::visibleControllers() const {
  std::vector<std::shared_ptr<ViewController>> out;
  for (auto c = root_; c; c = c->presentedViewController()) out.push_back(c);
  return out;
}

std::shared_ptr<ViewController> Window::topViewController() const {
  auto list = visibleControllers();
  return list.empty() ? nullptr : list.back();
}

void Window::layoutSubviews() {
  auto controllers = visibleControllers();
  // Views of controllers no longer on screen leave the window.
  auto children = subviews();
  for (auto& child : children) {
    bool shown = false;
    // isViewLoaded is asked first because view() would load a view just to compare it.
    for (auto& c : controllers) shown |= c->isViewLoaded() && c->view() == child;
    if (!shown) child->removeFromSuperview();
  }
  for (auto& c : controllers) {
    auto v = c->view();
    if (v->superview().get() != this) addSubview(v);
    // Going bottom to top and raising each view in turn leaves the last presented one in front.
    bringSubviewToFront(v);
    v->setFrame(bounds());
  }
}

void Window::layoutAndRender(Canvas& canvas) {
  // Presenting or dismissing a controller does not mark the window, so layout is forced for each
  // drawing.
  setNeedsLayout();
  layoutIfNeeded();
  render(canvas, {0, 0});
}

void Window::touchDown(Point point) {
  layoutIfNeeded();
  auto top = topViewController();
  if (!top) return;
  auto v = top->view();
  auto hit = v->hitTest({point.x - v->frame().x(), point.y - v->frame().y()});
  touched_ = hit;
  if (!hit) return;
  Point o = hit->originInRoot();
  hit->touchBegan({point.x - o.x, point.y - o.y});
}

void Window::touchUp(Point point) {
  auto hit = touched_.lock();
  touched_.reset();
  if (!hit) return;
  Point o = hit->originInRoot();
  Point local{point.x - o.x, point.y - o.y};
  // With the view's origin at (100, 50) and size 80 by 40, a release at (190, 60) is local (90,
  // 10), so inside is false.
  hit->touchEnded(local, hit->bounds().contains(local));
}

}  // namespace platform::ui
