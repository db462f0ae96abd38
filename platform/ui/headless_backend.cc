#include <memory>

#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace platform::ui {

namespace {

// Draws every frame into a bitmap; there is no input. Tests and CI need no display.
class HeadlessBackend : public ApplicationBackend {
 public:
  bool start(const ApplicationOptions& options, std::string*) override {
    canvas_ = std::make_shared<MemoryCanvas>(options.width, options.height);
    return true;
  }
  bool pollEvents(Application& application) override {
    application.setHeadlessFrame(canvas_);
    return true;
  }
  void drawFrame(Window& window) override {
    window.setFrame(Screen::mainBounds());
    canvas_->clear(Color::black());
    window.layoutAndRender(*canvas_);
  }
  void stop() override {}

 private:
  std::shared_ptr<MemoryCanvas> canvas_;
};

}  // namespace

std::unique_ptr<ApplicationBackend> MakeHeadlessBackend() {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace platform::ui
