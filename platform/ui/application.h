#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/ui/memory_canvas.h"
#include "platform/ui/window.h"

namespace platform::ui {

// Notification names posted on the default centre (object: the application).
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "ApplicationWillTerminateNotification";

struct ApplicationOptions {
  bool headless = false;  // no window: frames are drawn into memory
  double seconds = 0;     // run time; 0 runs until quit
  int width = 414;        // window size in points
  int height = 736;
  std::string title = "mirel";
  int framesPerSecond = 30;
};

class Application;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunching(Application& application) = 0;
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
};

// Where frames are shown and input comes from.
class ApplicationBackend {
 public:
  virtual ~ApplicationBackend() = default;
  virtual bool start(const ApplicationOptions& options, std::string* error) = 0;
  // Handles pending input; false when the user closed the window.
  virtual bool pollEvents(Application& application) = 0;
  virtual void drawFrame(Window& window) = 0;
  virtual void stop() = 0;
};

std::unique_ptr<ApplicationBackend> MakeHeadlessBackend();
std::unique_ptr<ApplicationBackend> MakeSdlBackend();

// The process's application: its window, its main loop (which pumps the main queue, fires the
// display link and draws) and its activity notifications. Main thread, except terminate().
class Application {
 public:
  static Application& shared();

  // Runs the main loop until terminate(), the window is closed or the run time is over.
  // Returns 0, or 1 when the backend cannot start.
  int run(const ApplicationOptions& options, std::shared_ptr<ApplicationDelegate> delegate);
  void terminate();
  bool isRunning() const { return running_; }

  std::shared_ptr<Window> keyWindow() const { return window_; }
  void setKeyWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }
  bool idleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
  const ApplicationOptions& options() const { return options_; }

  // Activity changes from the backend: notifications and delegate calls.
  void setActive(bool active);
  bool isActive() const { return active_; }

  // The last frame the headless backend drew (nullptr otherwise).
  std::shared_ptr<MemoryCanvas> headlessFrame() const { return headlessFrame_; }
  void setHeadlessFrame(std::shared_ptr<MemoryCanvas> frame) { headlessFrame_ = std::move(frame); }

 private:
  std::shared_ptr<ApplicationDelegate> delegate_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<MemoryCanvas> headlessFrame_;
  ApplicationOptions options_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
  bool active_ = false;
  bool idleTimerDisabled_ = false;
};

}  // namespace platform::ui
