/*
 * Declares a controller that owns a stack of other controllers, last one on top, and arranges the
 * top one's view and the bar through a private container view.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

// A stack of controllers under a navigation bar; the top one's view fills the rest.
class NavigationController : public ViewController {
 public:
  static std::shared_ptr<NavigationController> initWithRootViewController(
      const std::shared_ptr<ViewController>& root);

  void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  void popViewControllerAnimated(bool animated);
  std::shared_ptr<ViewController> topViewController() const;
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }

  bool navigationBarTranslucent() const { return translucent_; }
  void setNavigationBarTranslucent(bool translucent) { translucent_ = translucent; }
  void setNavigationBarBackgroundColor(Color color);
  // In points; also the offset of the content when the bar is opaque.
  static constexpr double kBarHeight = 44;

  void loadView() override;

 private:
  class ContainerView;

  std::vector<std::shared_ptr<ViewController>> stack_;
  // Created by loadView, so null before the view is loaded.
  std::shared_ptr<View> bar_;
  bool translucent_ = true;
};

}  // namespace platform::ui
