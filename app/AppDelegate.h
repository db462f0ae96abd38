#pragma once

#include <memory>

#include "app/DemoOptions.h"
#include "app/RTCMainViewController.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

// The application delegate: one window whose root is a navigation controller around the first
// screen. With a room and a user on the command line it starts the call at once.
class AppDelegate : public platform::ui::ApplicationDelegate {
 public:
  explicit AppDelegate(DemoOptions options) : options_(std::move(options)) {}

  bool didFinishLaunching(platform::ui::Application& application) override;

  const std::shared_ptr<platform::ui::Window>& window() const { return window_; }
  const std::shared_ptr<RTCMainViewController>& mainViewController() const { return main_; }

 private:
  DemoOptions options_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<RTCMainViewController> main_;
};
