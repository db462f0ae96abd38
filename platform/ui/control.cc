/*
 * Runs, in the order they were added, the actions whose mask shares a bit with an event; touches
 * update the highlight first, so actions see the new state.
 */
#include "platform/ui/control.h"

namespace platform::ui {

void Control::addAction(int events, Action action) {
  if (action) actions_.emplace_back(events, std::move(action));
}

void Control::sendActionsForControlEvents(int events) {
  auto keep = shared_from_this();
  // A copy, because an action may call addAction and reallocate actions_.
  auto actions = actions_;
  for (auto& [mask, action] : actions) {
    if (mask & events) action(*this);
  }
}

void Control::touchBegan(Point) {
  if (!enabled_) return;
  highlighted_ = true;
  sendActionsForControlEvents(kControlEventTouchDown);
}

void Control::touchEnded(Point, bool inside) {
  if (!enabled_) return;
  highlighted_ = false;
  if (inside) sendActionsForControlEvents(kControlEventTouchUpInside);
}

}  // namespace platform::ui
