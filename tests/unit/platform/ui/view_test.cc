/*
 * Exercises the view tree from the bottom up: how children follow a parent's resize, how subview
 * order decides drawing and hit testing, and how a tap travels from the window through the
 * presented controllers to a button. Touches are given in window coordinates and need a finished
 * layout. Dismissing an alert is only completed by the run loop.
 */
#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/memory_canvas.h"
#include "platform/ui/navigation_controller.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

TEST(UiView, AutoresizingSharesTheChangeAmongFlexibleParts) {
  struct Case {
    // Along each axis the flexible parts share the growth in proportion to their size. With all
    // flexible, 25 + 50 + 25 doubles to 50 + 100 + 50 across and triples to 75 + 150 + 75 down. If
    // only the left margin can stretch, it takes all 100 points, from 10 to 110.
    int mask;
    Rect child;
    Rect expected;  // after the parent grows from 100x100 to 200x300
  } cases[] = {
      {kAutoresizingNone, {10, 10, 20, 20}, {10, 10, 20, 20}},
      {kFlexibleWidth | kFlexibleHeight, {10, 10, 80, 80}, {10, 10, 180, 280}},
      {kFlexibleLeftMargin | kFlexibleTopMargin, {10, 10, 20, 20}, {110, 210, 20, 20}},
      {kFlexibleAll, {25, 25, 50, 50}, {50, 75, 100, 150}},
  };
  for (const auto& c : cases) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<View>(c.child);
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    // The child must already be attached here, since it is resized by the change in its parent's
    // size.
    parent->setFrame({0, 0, 200, 300});
    EXPECT_EQ(child->frame(), c.expected) << c.mask;
  }
}

TEST(UiView, ZeroSizedFlexibleChildOfAZeroSizedParentTakesEqualShares) {
  // With every part at zero there are no proportions to follow, so the growth is cut into thirds:
  // 90 / 3 = 30 and 30 / 3 = 10.
  auto parent = std::make_shared<View>();
  auto child = std::make_shared<View>();
  child->setAutoresizingMask(kFlexibleAll);
  parent->addSubview(child);
  parent->setFrame({0, 0, 90, 30});
  EXPECT_EQ(child->frame(), (Rect{30, 10, 30, 10}));
}

TEST(UiView, SubviewOrderDrawingAndHitTesting) {
  auto root = std::make_shared<View>(Rect{0, 0, 50, 50});
  auto back = std::make_shared<View>(Rect{0, 0, 50, 50});
  back->setBackgroundColor(Color::rgb(255, 0, 0));
  auto front = std::make_shared<View>(Rect{10, 10, 20, 20});
  front->setBackgroundColor(Color::rgb(0, 0, 255));
  root->addSubview(front);
  // Index 0 is the bottom of the stack, so this view lies under front although it is added later.
  root->insertSubview(back, 0);
  MemoryCanvas canvas(50, 50);
  root->render(canvas, {0, 0});
  EXPECT_EQ(canvas.pixel(15, 15), Color::rgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(40, 40), Color::rgb(255, 0, 0));
  EXPECT_EQ(root->hitTest({15, 15}), front);
  EXPECT_EQ(root->hitTest({40, 40}), back);
  front->setHidden(true);
  // A hidden view is passed over, and the touch falls through to the one below.
  EXPECT_EQ(root->hitTest({15, 15}), back);
  root->bringSubviewToFront(back);
  EXPECT_EQ(root->subviews().back(), back);
  back->removeFromSuperview();
  EXPECT_EQ(root->subviews().size(), 1u);
  EXPECT_EQ(back->superview(), nullptr);
}

TEST(UiWindow, TapSendsTouchUpInsideToTheTopControllerOnly) {
  auto window = std::make_shared<Window>(Rect{0, 0, 200, 200});
  auto root = std::make_shared<ViewController>();
  auto button = Button::buttonWithType(ButtonType::kCustom);
  button->setFrame({20, 20, 50, 50});
  int taps = 0;
  button->addAction(kControlEventTouchUpInside, [&](Control&) { ++taps; });
  root->view()->addSubview(button);
  auto nav = NavigationController::initWithRootViewController(root);
  // An opaque bar pushes the root view down by the bar height. That is why the taps below add
  // kBarHeight: window y 30 + bar is y 30 in the root view, inside the button's 20 to 69.
  nav->setNavigationBarTranslucent(false);
  window->setRootViewController(nav);
  window->layoutIfNeeded();
  EXPECT_EQ(root->view()->frame().y(), NavigationController::kBarHeight);
  window->tap({30, 30 + NavigationController::kBarHeight});
  EXPECT_EQ(taps, 1);
  // Down inside, up outside: no action.
  window->touchDown({30, 30 + NavigationController::kBarHeight});
  window->touchUp({150, 150});
  EXPECT_EQ(taps, 1);

  auto alert = AlertController::alertControllerWithTitle("", "message");
  bool handled = false;
  alert->addAction({"OK", AlertActionStyle::kDefault, [&](const AlertAction&) { handled = true; }});
  root->presentViewController(alert, true);
  EXPECT_EQ(nav->presentedViewController(), alert);  // presented from the navigation controller
  window->tap({30, 30 + NavigationController::kBarHeight});
  EXPECT_EQ(taps, 1);  // the alert covers the button
  alert->selectAction(0);
  EXPECT_TRUE(handled);
  // The handler runs inside selectAction, but the alert stays presented until the pending run loop
  // work has been carried out.
  EXPECT_TRUE(alert->isBeingDismissed());
  dispatch::RunLoop::runPending();
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_FALSE(alert->isBeingDismissed());
}

}  // namespace
}  // namespace platform::ui
