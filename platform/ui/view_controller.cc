/*
 * Loads a controller's view on first use and keeps the modal chain, in which a presenter holds its
 * presented controller strongly and is held weakly in return. Inside a navigation controller,
 * presenting is handed over to that controller. Dismissal first marks the presented controller,
 * then finishDismissal unlinks it, at once or on a later main queue turn when animated.
 */
#include "platform/ui/view_controller.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/navigation_controller.h"

namespace platform::ui {

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) view_ = std::make_shared<View>();
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  view_ = std::make_shared<View>();
  view_->setBackgroundColor(Color::systemBackground());
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, std::function<void()> completion) {
  if (!controller) return;
  if (auto nav = navigationController()) {
    nav->presentViewController(controller, animated, std::move(completion));
    return;
  }
  if (presented_) return;  // the platform refuses a second presentation as well
  presented_ = controller;
  controller->presenting_ = weak_from_this();
  // Loading the view here makes viewDidLoad run before viewWillAppear.
  controller->view();
  controller->viewWillAppear(animated);
  if (!completion) return;
  if (animated) {
    dispatch::DispatchQueue::Main()->Async(std::move(completion));
  } else {
    completion();
  }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  if (!presented_) {
    // If A presented B and B is asked to dismiss with nothing above it, the call moves to A, whose
    // presented_ is B.
    if (auto presenter = presentingViewController()) {
      presenter->dismissViewControllerAnimated(animated, std::move(completion));
    } else if (auto nav = navigationController()) {
      nav->dismissViewControllerAnimated(animated, std::move(completion));
    }
    return;
  }
  if (presented_->beingDismissed_) return;
  presented_->beingDismissed_ = true;
  if (!animated) {
    finishDismissal(completion);
    return;
  }
  // The queued block does not keep this controller alive; if it is gone by then, the completion
  // does not run.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  dispatch::DispatchQueue::Main()->Async([weakSelf, completion] {
    if (auto self = weakSelf.lock()) self->finishDismissal(completion);
  });
}

void ViewController::finishDismissal(const std::function<void()>& completion) {
  // The link is cleared before the completion runs, so the completion may present again, while the
  // local pointer keeps the old controller alive until the end.
  auto gone = std::move(presented_);
  presented_.reset();
  if (gone) {
    gone->beingDismissed_ = false;
    gone->presenting_.reset();
    if (gone->view_) gone->view_->removeFromSuperview();
  }
  if (completion) completion();
}

}  // namespace platform::ui
