#pragma once

#include <functional>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

enum ControlEvent : int {
  kControlEventTouchDown = 1 << 0,
  kControlEventTouchUpInside = 1 << 6,
  kControlEventValueChanged = 1 << 12,
};

// A view that sends actions. An action is a block run on the main thread; it may change the
// view tree (the control is kept alive while its actions run).
class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;
  using View::View;

  void addAction(int events, Action action);
  void sendActionsForControlEvents(int events);

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool selected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool highlighted() const { return highlighted_; }

  void touchBegan(Point point) override;
  void touchEnded(Point point, bool inside) override;

 private:
  std::vector<std::pair<int, Action>> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace platform::ui
