#pragma once

#include <functional>
#include <memory>

#include "platform/ui/view.h"

namespace platform::ui {

class NavigationController;

enum class ModalPresentationStyle { kAutomatic, kFullScreen };

// Owns one screen's view, loaded on first use. Presents other controllers modally. Main thread.
class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  virtual ~ViewController() = default;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Loads the view (loadView, then viewDidLoad) when it is not loaded yet.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}

  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }

  // Presents `controller` above this one (above the navigation controller when this one is in
  // one). An animated transition completes on a later turn of the main queue.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = nullptr);
  // Dismisses the controller this one presented, or this one when it presents none.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
  bool isBeingDismissed() const { return beingDismissed_; }

  std::shared_ptr<NavigationController> navigationController() const { return navigation_.lock(); }

 private:
  friend class NavigationController;
  void finishDismissal(const std::function<void()>& completion);

  std::shared_ptr<View> view_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  std::weak_ptr<NavigationController> navigation_;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::kAutomatic;
  bool beingDismissed_ = false;
};

}  // namespace platform::ui
