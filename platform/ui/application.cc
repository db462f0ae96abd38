#include "platform/ui/application.h"

#include <chrono>
#include <cstdio>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/display_link.h"
#include "platform/ui/screen.h"

namespace platform::ui {

Application& Application::shared() {
  static Application app;
  return app;
}

void Application::terminate() {
  stop_ = true;
  dispatch::MainQueue::Instance()->Wake();
}

void Application::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  auto& center = foundation::NotificationCenter::defaultCenter();
  if (active) {
    center.postNotificationName(kApplicationDidBecomeActiveNotification, this);
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
  } else {
    center.postNotificationName(kApplicationWillResignActiveNotification, this);
    if (delegate_) delegate_->applicationWillResignActive(*this);
  }
}

int Application::run(const ApplicationOptions& options,
                     std::shared_ptr<ApplicationDelegate> delegate) {
  using Clock = std::chrono::steady_clock;
  options_ = options;
  delegate_ = std::move(delegate);
  stop_ = false;
  auto backend = options.headless ? MakeHeadlessBackend() : MakeSdlBackend();
  std::string error;
  if (!backend->start(options, &error)) {
    std::fprintf(stderr, "cannot open the window: %s (try --headless)\n", error.c_str());
    return 1;
  }
  running_ = true;
  Screen::setMainBounds({0, 0, static_cast<double>(options.width), static_cast<double>(options.height)});
  if (delegate_) delegate_->didFinishLaunching(*this);
  setActive(true);

  auto frame = std::chrono::microseconds(1000000 / std::max(1, options.framesPerSecond));
  auto end = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(options.seconds * 1e6));
  while (!stop_) {
    auto frameStart = Clock::now();
    if (!backend->pollEvents(*this)) break;
    dispatch::RunLoop::runPending();
    DisplayLink::shared().fire();
    if (window_) backend->drawFrame(*window_);
    if (options.seconds > 0 && Clock::now() >= end) break;
    auto remaining = frame - (Clock::now() - frameStart);
    if (remaining > Clock::duration::zero()) {
      dispatch::RunLoop::runUntil([this] { return stop_.load(); },
                                  std::chrono::duration_cast<dispatch::Duration>(remaining));
    }
  }
  setActive(false);
  foundation::NotificationCenter::defaultCenter().postNotificationName(
      kApplicationWillTerminateNotification, this);
  if (delegate_) delegate_->applicationWillTerminate(*this);
  dispatch::RunLoop::runPending();
  // The window and the delegate go before the backend, while everything they use still exists.
  window_.reset();
  delegate_.reset();
  headlessFrame_.reset();
  dispatch::RunLoop::runPending();
  backend->stop();
  running_ = false;
  return 0;
}

}  // namespace platform::ui
