/*
 * Checks the frames of the call view and of the underlined text field. The call view scales its
 * design numbers by the main screen's size, so a test sets the screen bounds before it creates the
 * view. The view tests also clear the delegate of the shared UserRemoteManager at the end, so that
 * nothing set for their view stays behind for later tests.
 */
#include "app/RTCVideoCallView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/RTCTextField.h"
#include "app/UserRemoteManager.h"
#include "platform/ui/screen.h"

namespace {

using platform::ui::Rect;

bool Near(const Rect& a, const Rect& b) {
  // The scaled frames are floating-point products, so a small tolerance replaces ==.
  auto n = [](double x, double y) { return std::abs(x - y) < 1e-6; };
  return n(a.x(), b.x()) && n(a.y(), b.y()) && n(a.width(), b.width()) && n(a.height(), b.height());
}

// The design canvas is 1242 x 2208; a 1242 x 2208 screen makes every frame the design's numbers.
TEST(RTCVideoCallView, LayoutFollowsTheDesignCanvas) {
  platform::ui::Screen::setMainBounds({0, 0, 1242, 2208});
  auto view = RTCVideoCallView::initWithFrame({0, 0, 1242, 2208}, false, 5, "v");
  view->layoutIfNeeded();
  struct Case {
    std::shared_ptr<platform::ui::View> view;
    Rect frame;
  } cases[] = {
      {view->siglePageCallView(), {0, 300, 1242, 1430}},
      {view->muteMicPhone(), {88, 1883, 160, 160}},
      {view->routeChangeButton(), {330, 1883, 160, 160}},
      {view->hangupButton(), {573, 1886, 155, 155}},
      {view->muteCamera(), {811, 1883, 160, 160}},
      {view->cameraSwitchButton(), {1053, 1883, 160, 160}},
      {view->roomInfoLabel(), {20, 40, 300, 20}},
      {view->timeDisplayLabel(), {580, 1728, 100, 56}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Near(c.view->frame(), c.frame)) << c.view->frame().x() << "," << c.view->frame().y();
  }
  // Half of the 155 wide frame, which makes the button a circle.
  EXPECT_EQ(view->hangupButton()->cornerRadius(), 77.5);
  EXPECT_EQ(view->timeDisplayLabel()->text(), RTCVideoCallView::getCurrentTime());
  EXPECT_EQ(view->getCurrentTime().size(), 5u);  // hh:mm
  UserRemoteManager::instance()->setVideoViewDelegate({});
}

TEST(RTCVideoCallView, FrameAtPositionIsAThreeColumnGrid) {
  platform::ui::Screen::setMainBounds({0, 0, 1242, 2208});
  auto view = RTCVideoCallView::initWithFrame({}, false, 5, "v");
  // Positions count from 0 along the rows: 4 is column 1, row 1. A cell is 1242 / 3 = 414 wide, so
  // x is 414 and y is 350 + 414 = 764. The view's own frame is empty, so the size comes from the
  // screen.
  EXPECT_TRUE(Near(view->frameAtPosition(4), {414, 764, 414, 414}));
  UserRemoteManager::instance()->setVideoViewDelegate({});
}

TEST(RTCTextField, ReturnColoursTheUnderlineByContent) {
  auto field = RTCTextField::initWithFrame({0, 0, 300, 50});
  field->layoutIfNeeded();
  // The text is inset by 8 on the left, 300 - 8 = 292, and the line below it has the same width
  // but starts at 0.
  EXPECT_EQ(field->field()->frame(), (Rect{8, 0, 292, 40}));
  EXPECT_EQ(field->underLine()->frame(), (Rect{0, 38, 292, 1}));
  field->setRoomText("12");
  // The colour is chosen on return: blue with text present, gray without. Both cases run on one
  // field to show that the colour also changes back.
  field->field()->pressReturn();
  EXPECT_EQ(field->underLine()->backgroundColor(), platform::ui::Color::systemBlue());
  field->setRoomText("");
  field->field()->pressReturn();
  EXPECT_EQ(field->underLine()->backgroundColor(), platform::ui::Color::gray());
  // The offered width is taken over while the height is fixed at 40, even when 0 is offered.
  EXPECT_EQ(field->sizeThatFits({120, 0}), (platform::ui::Size{120, 40}));
}

}  // namespace
