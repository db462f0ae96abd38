#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// The application window: the root controller's view and, above it, every controller
// presented from it, each filling the window. Touches go to the top-most controller's view.
class Window : public View {
 public:
  using View::View;

  void setRootViewController(std::shared_ptr<ViewController> controller);
  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void makeKeyAndVisible() { visible_ = true; }
  bool isKeyWindow() const { return visible_; }

  // Bottom to top: the root controller, then the chain of presented controllers.
  std::vector<std::shared_ptr<ViewController>> visibleControllers() const;
  std::shared_ptr<ViewController> topViewController() const;

  // Frames the controllers' views, lays out and draws the window.
  void layoutAndRender(Canvas& canvas);
  void layoutSubviews() override;

  // Touches in window points, routed to the top controller's view.
  void touchDown(Point point);
  void touchUp(Point point);
  // A tap: down and up at the same point.
  void tap(Point point) {
    touchDown(point);
    touchUp(point);
  }

 private:
  std::shared_ptr<ViewController> root_;
  std::weak_ptr<View> touched_;
  bool visible_ = false;
};

}  // namespace platform::ui
