/*
 * Keeps a stack of view controllers and shows the last one under a bar. Pushing and popping detach
 * the old view and mark the container for layout; the next layout pass attaches and sizes the new
 * top view, so several changes before it cost one arrangement.
 */
#include "platform/ui/navigation_controller.h"

namespace platform::ui {

class NavigationController::ContainerView : public View {
 public:
  explicit ContainerView(NavigationController* owner) : owner_(owner) {}
  void layoutSubviews() override {
    Rect b = bounds();
    owner_->bar_->setFrame({0, 0, b.width(), kBarHeight});
    if (auto top = owner_->topViewController()) {
      // An opaque bar takes its height from the content; a translucent one lies above it.
      double y = owner_->translucent_ ? 0 : kBarHeight;
      // In a 414 by 736 container an opaque bar puts the content at y 44 with height 692; a
      // translucent one leaves it y 0 and the full 736.
      top->view()->setFrame({0, y, b.width(), b.height() - y});
      if (top->view()->superview().get() != this) insertSubview(top->view(), 0);
    }
    bringSubviewToFront(owner_->bar_);
  }

 private:
  NavigationController* owner_;
};

std::shared_ptr<NavigationController> NavigationController::initWithRootViewController(
    const std::shared_ptr<ViewController>& root) {
  // The push calls shared_from_this(), which needs an owning shared_ptr, so it happens here and
  // not in a constructor.
  auto nav = std::make_shared<NavigationController>();
  if (root) nav->pushViewController(root, false);
  return nav;
}

void NavigationController::loadView() {
  bar_ = std::make_shared<View>();
  bar_->setBackgroundColor(Color::rgb(247, 247, 247));
  auto container = std::make_shared<ContainerView>(this);
  container->setBackgroundColor(Color::systemBackground());
  container->addSubview(bar_);
  setView(container);
}

void NavigationController::setNavigationBarBackgroundColor(Color color) {
  // bar_ is null until loadView has run, so the view is asked for first.
  view();
  bar_->setBackgroundColor(color);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool) {
  if (!controller) return;
  if (auto top = topViewController(); top && top->isViewLoaded()) top->view()->removeFromSuperview();
  controller->navigation_ = std::static_pointer_cast<NavigationController>(shared_from_this());
  stack_.push_back(controller);
  if (isViewLoaded()) view()->setNeedsLayout();
}

void NavigationController::popViewControllerAnimated(bool) {
  // The root stays: with one controller or none this does nothing.
  if (stack_.size() <= 1) return;
  auto top = stack_.back();
  stack_.pop_back();
  if (top->isViewLoaded()) top->view()->removeFromSuperview();
  top->navigation_.reset();
  if (isViewLoaded()) view()->setNeedsLayout();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

}  // namespace platform::ui
