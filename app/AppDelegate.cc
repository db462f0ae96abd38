/*
 * Builds the window and the first screen, then, when the options hold both a room and a user,
 * fills the form and presses the start button in code, so an automatic call takes the same checks
 * as a tap.
 */
#include "app/AppDelegate.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

bool AppDelegate::didFinishLaunching(platform::ui::Application& application) {
  window_ = std::make_shared<platform::ui::Window>(platform::ui::Screen::mainBounds());
  application.setKeyWindow(window_);
  window_->makeKeyAndVisible();
  main_ = std::make_shared<RTCMainViewController>();
  auto nav = platform::ui::NavigationController::initWithRootViewController(main_);
  nav->setNavigationBarTranslucent(false);
  window_->setRootViewController(nav);
  if (options_.room && options_.user) {
    // mainView() is null until the controller has loaded its view, so view() is called first to
    // force loadView.
    auto view = main_->mainView() ? main_->mainView() : (main_->view(), main_->mainView());
    view->setParams(*options_.user, *options_.room);
    view->isWatch()->setOn(options_.watch);
    std::weak_ptr<RTCMainView> weak = view;
    // The press waits for a later turn of the main queue, after launch has returned; the weak
    // pointer makes it a no-op if the view is gone.
    platform::dispatch::DispatchQueue::Main()->Async([weak] {
      if (auto v = weak.lock()) v->startCallButton()->sendActionsForControlEvents(
          platform::ui::kControlEventTouchUpInside);
    });
  }
  return true;
}
