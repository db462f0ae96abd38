/*
 * Checks where the call grid puts its video views and how it keeps track of users. Tests add one
 * local preview and some remote views, force a layout and compare frames, or remove users and
 * compare the grid's lists. Shown and hidden views are held apart, and removing a shown one moves
 * a hidden one up. The watch variant replaces the even grid with a fixed arrangement whose remote
 * picture has three selectable sizes.
 */
#include "app/RTCSiglePageCallView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/ui/screen.h"

namespace platform::ui {
// Has to be in the namespace of Rect, since GoogleTest finds PrintTo by argument-dependent lookup;
// RectNear's failure text relies on it.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
}  // namespace platform::ui

namespace {

using platform::ui::Rect;

::testing::AssertionResult RectNear(const Rect& actual, const Rect& expected) {
  // The fitted frames come from divisions such as 720 / 1280, so they are compared with a
  // tolerance and not with ==.
  auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
  if (near(actual.x(), expected.x()) && near(actual.y(), expected.y()) &&
      near(actual.width(), expected.width()) && near(actual.height(), expected.height())) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not "
                                       << ::testing::PrintToString(expected);
}
using platform::ui::Size;
using platform::ui::View;

class RTCSiglePageCallViewTest : public ::testing::Test {
 protected:
  // The main bounds are global state that other tests set to other sizes, so they are fixed again
  // before each test.
  void SetUp() override { platform::ui::Screen::setMainBounds({0, 0, 414, 736}); }
  std::shared_ptr<RTCSiglePageCallView> grid(bool watch) {
    // Each call replaces the local member, so local refers to the preview of the grid made last.
    auto g = RTCSiglePageCallView::initWithFrame({0, 0, 414, 600}, watch);
    local = std::make_shared<View>();
    g->addRTCsubView("1", true, local, {720, 1280}, true);
    return g;
  }
  std::shared_ptr<View> addRemote(RTCSiglePageCallView& g, const std::string& uid, Size size = {},
                                  bool show = true) {
    auto v = std::make_shared<View>();
    g.addRTCsubView(uid, false, v, size, show);
    return v;
  }
  std::shared_ptr<View> local;
};

// The local preview (720 x 1280) and n - 1 remote views of unknown size in a 414 x 600 grid.
TEST_F(RTCSiglePageCallViewTest, LayoutByNumberOfShownViews) {
  // Known sizes are fitted into their cell and centred; unknown ones fill it. With three or four
  // views a cell is 207 x 300, so the preview is scaled by 300 / 1280 to 168.75 wide and starts at
  // (207 - 168.75) / 2 = 19.125. With two views the preview shrinks to a third of the grid, 138 x
  // 200, at the right edge. With five the cells are 138 square, and the fifth view gets no frame.
  struct Case {
    int remotes;
    std::vector<Rect> frames;  // local first, then the remotes in order
  } cases[] = {
      {0, {{0, 0, 414, 600}}},
      {1, {{276, 0, 138, 200}, {0, 0, 414, 600}}},
      {2, {{19.125, 0, 168.75, 300}, {207, 0, 207, 300}, {0, 300, 207, 300}}},
      {3, {{19.125, 0, 168.75, 300}, {207, 0, 207, 300}, {0, 300, 207, 300}, {207, 300, 207, 300}}},
      {4, {{30.1875, 0, 77.625, 138}, {138, 0, 138, 138}, {276, 0, 138, 138}, {0, 138, 138, 138}, {0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remotes);
    auto g = grid(false);
    std::vector<std::shared_ptr<View>> views{local};
    for (int i = 0; i < c.remotes; ++i) views.push_back(addRemote(*g, std::to_string(100 + i)));
    g->layoutIfNeeded();
    for (size_t i = 0; i < views.size(); ++i) EXPECT_TRUE(RectNear(views[i]->frame(), c.frames[i])) << i;
    if (c.remotes == 1) EXPECT_EQ(g->subviews().back(), local);  // the small picture is in front
  }
}

TEST_F(RTCSiglePageCallViewTest, OneRemoteOfKnownSizeIsFittedToTheWholeGrid) {
  auto g = RTCSiglePageCallView::initWithFrame({0, 0, 414, 600}, false);
  auto v = addRemote(*g, "7", {100, 50});
  g->layoutIfNeeded();
  // 100 x 50 scaled to the full width gives 414 x 207, and (600 - 207) / 2 = 196.5 centres it
  // vertically.
  EXPECT_TRUE(RectNear(v->frame(), {0, 196.5, 414, 207}));
}

TEST_F(RTCSiglePageCallViewTest, WatchLayoutAndItsThreeSizes) {
  auto g = grid(true);
  // No remote view yet: the size buttons change nothing.
  g->layoutIfNeeded();
  ASSERT_NE(g->style2(), nullptr);
  EXPECT_EQ(g->style1()->frame(), (Rect{33, 540, 53, 40}));
  g->style2()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(g->currentStyle(), 0);

  auto remote = addRemote(*g, "9");
  g->layoutIfNeeded();
  // The 160 wide preview ends 10 short of the right edge: 414 - 160 - 10 = 244. The remote picture
  // is centred, (414 - 200) / 2 = 107, and starts 10 below the preview.
  EXPECT_EQ(local->frame(), (Rect{244, 0, 160, 160}));
  EXPECT_EQ(remote->frame(), (Rect{107, 170, 200, 200}));
  struct { std::shared_ptr<platform::ui::Button> button; int style; Rect frame; } presses[] = {
      {g->style2(), 2, {119, 170, 176, 176}},
      {g->style1(), 1, {119, 170, 176, 144}},
      {g->style3(), 3, {90, 170, 233, 233}},
  };
  for (auto& p : presses) {
    // The new frame is read without a layout call in between, so the press itself must apply it.
    p.button->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    EXPECT_EQ(g->currentStyle(), p.style);
    EXPECT_EQ(remote->frame(), p.frame);
  }
}

TEST_F(RTCSiglePageCallViewTest, RemovingAShownViewPromotesExactlyOneHidden) {
  auto g = grid(false);
  auto a = addRemote(*g, "10");
  addRemote(*g, "11", {}, false);
  addRemote(*g, "12", {}, false);
  EXPECT_EQ(g->remoteUids(), std::vector<std::string>{"10"});
  // Two views are hidden at this point, yet one free place brings up just the first of them, 11;
  // the shown count stays at two with the local preview included.
  g->removeRTCsubView("10");
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(g->shownVideoViews().size(), 2u);
  EXPECT_EQ(g->noShownVideoViews().size(), 1u);
  EXPECT_EQ(g->remoteUids(), std::vector<std::string>{"11"});
  // Promotion does not record the user as added.
  EXPECT_EQ(g->allAddedUids(), std::vector<std::string>{"10"});
  // A hidden entry goes without a layout change; an unknown one changes nothing.
  g->removeRTCsubView("12");
  // Both calls are checked together: the hidden list is now empty and the shown views are the same
  // two as before.
  g->removeRTCsubView("99");
  EXPECT_TRUE(g->noShownVideoViews().empty());
  EXPECT_EQ(g->shownVideoViews().size(), 2u);
}

TEST_F(RTCSiglePageCallViewTest, AddingAUserTwiceReplacesTheEntryAndOneRemoveClearsBoth) {
  auto g = grid(false);
  auto first = addRemote(*g, "5");
  auto second = addRemote(*g, "5");
  EXPECT_EQ(g->shownVideoViews().size(), 2u);
  // The shown views are keyed by user and hold the local preview and one entry for 5, while the
  // list of remote ids keeps a duplicate. Removal must therefore drop every occurrence of the id,
  // or a stale 5 would stay behind.
  EXPECT_EQ(g->remoteUids(), (std::vector<std::string>{"5", "5"}));
  EXPECT_EQ(g->allAddedUids(), std::vector<std::string>{"5"});
  // The replaced view must leave the grid, or it would remain on screen with no entry that could
  // remove it.
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview(), g);
  g->removeRTCsubView("5");
  EXPECT_TRUE(g->remoteUids().empty());
}

}  // namespace
