/*
 * Arranges the video views of a call. Entries live in two tables: shown_ holds those attached as
 * subviews, hidden_ those waiting for a place. Adding or removing a shown entry asks for a layout
 * pass, and layoutSubviews then chooses an arrangement from the number of shown entries, with the
 * local one sorted first. In watch mode three style buttons set the size of the remote picture,
 * and a press applies it at once.
 */
#include "app/RTCSiglePageCallView.h"

#include <algorithm>
#include <cmath>

#include "app/DemoLog.h"
#include "platform/ui/screen.h"

using platform::ui::Rect;
using platform::ui::Size;

namespace {

// A linear search that returns a pointer into the table; don't use it after the table has been
// changed.
RTCsubviewInfo* Find(RTCSiglePageCallView::Table& table, const std::string& uid) {
  for (auto& [key, entry] : table) {
    if (key == uid) return &entry;
  }
  return nullptr;
}

// Does nothing when the uid is absent.
void Erase(RTCSiglePageCallView::Table& table, const std::string& uid) {
  table.erase(std::remove_if(table.begin(), table.end(), [&](auto& e) { return e.first == uid; }),
              table.end());
}

// Replacing in place keeps the entry's position, and with it the picture's place on the screen; a
// new uid goes to the end.
void Put(RTCSiglePageCallView::Table& table, const std::string& uid, RTCsubviewInfo entry) {
  if (auto* old = Find(table, uid)) {
    *old = std::move(entry);
  } else {
    table.emplace_back(uid, std::move(entry));
  }
}

}  // namespace

// The constructor is reached through here only, so shared_from_this works later in createBtn.
std::shared_ptr<RTCSiglePageCallView> RTCSiglePageCallView::initWithFrame(const Rect& frame,
                                                                          bool isWatch) {
  auto view = std::shared_ptr<RTCSiglePageCallView>(new RTCSiglePageCallView());
  view->setFrame(frame);
  view->isWatch_ = isWatch;
  view->setAutoresizingMask(platform::ui::kFlexibleAll);
  view->setName("siglePageCallView");
  return view;
}

void RTCSiglePageCallView::addRTCsubView(const std::string& uid, bool local,
                                         std::shared_ptr<platform::ui::View> view, Size size,
                                         bool show) {
  DemoLog("addRTCsubView uid:%s local:%d view:%p size:%.0fx%.0f show:%d", uid.c_str(), local,
          static_cast<void*>(view.get()), size.width, size.height, show);
  if (view) {
    auto entry = RTCsubviewInfo::initWithParams(local, uid, view, size);
    if (show) {
      // A different view under the same uid must leave the screen first, or it would stay attached
      // with no entry pointing to it. Passing the same view again leaves it attached.
      if (auto* old = Find(shown_, uid); old && old->showView && old->showView != view) {
        old->showView->removeFromSuperview();
      }
      Put(shown_, uid, entry);
      addSubview(view);
      setNeedsLayout();
    } else {
      // Only recorded, not attached: the view appears when removeRTCsubView promotes it.
      Put(hidden_, uid, entry);
    }
  }
  // Runs even when no view was given, so a remote user counts as present before a picture exists.
  if (show && !local) {
    remoteUids_.push_back(uid);
    if (std::find(allAddedUids_.begin(), allAddedUids_.end(), uid) == allAddedUids_.end()) {
      allAddedUids_.push_back(uid);
    }
  }
}

// A waiting entry is simply dropped, as nothing on the screen changes. Removing a shown one frees
// a place, which goes to the entry that has waited longest at the front of hidden_.
void RTCSiglePageCallView::removeRTCsubView(const std::string& uid) {
  if (Find(hidden_, uid)) {
    Erase(hidden_, uid);
    return;
  }
  auto* entry = Find(shown_, uid);
  if (!entry) return;
  if (entry->showView) {
    entry->showView->removeFromSuperview();
    entry->showView.reset();
    Erase(shown_, uid);
    remoteUids_.erase(std::remove(remoteUids_.begin(), remoteUids_.end(), uid), remoteUids_.end());
  }
  if (!hidden_.empty()) {
    // Copied before the erase, which would leave a reference dangling.
    RTCsubviewInfo promoted = hidden_.front().second;
    hidden_.erase(hidden_.begin());
    if (promoted.showView) addSubview(promoted.showView);
    Put(shown_, promoted.userId, promoted);
    remoteUids_.push_back(promoted.userId);
  }
  setNeedsLayout();
}

// Two passes put local entries before remote ones and otherwise keep the order of the table:
// remote A, local L, remote B becomes L, A, B. The layouts count on this when they treat index 0
// as the local picture.
std::vector<RTCsubviewInfo> RTCSiglePageCallView::orderedShownEntries() const {
  std::vector<RTCsubviewInfo> list;
  for (auto& [uid, e] : shown_)
    if (e.isLocal) list.push_back(e);
  for (auto& [uid, e] : shown_)
    if (!e.isLocal) list.push_back(e);
  return list;
}

Rect RTCSiglePageCallView::tranctOriginRectToRealRect(Size videoSize, const Rect& rect) {
  return platform::ui::AspectFitRect(videoSize, rect);
}

// With fit the picture keeps its aspect ratio inside the rectangle; without it the view takes the
// whole rectangle. An entry without a view is skipped but still takes up its cell.
void RTCSiglePageCallView::place(const RTCsubviewInfo& entry, const Rect& rect, bool fit) {
  if (!entry.showView) return;
  entry.showView->setFrame(fit ? tranctOriginRectToRealRect(entry.videoResolution, rect) : rect);
}

void RTCSiglePageCallView::layoutSubviews() {
  double W = bounds().width(), H = bounds().height();
  // Comes before the empty check, so the style buttons are there even while no video is shown.
  if (isWatch_) addToolsView();
  auto list = orderedShownEntries();
  size_t n = list.size();
  if (n == 0) return;
  if (n == 1) {
    // A lone local picture fills the view, a lone remote one is fitted.
    place(list[0], {0, 0, W, H}, !list[0].isLocal);
    return;
  }
  if (n == 2 && isWatch_) {
    layoutSubviews1V1Watch(list);
    return;
  }
  if (n == 2) {
    const auto& e0 = list[0];
    if (e0.isLocal) {
      // The local picture takes the top right ninth: in 390 by 840 it is 130 wide and 280 high,
      // starting at x 260. It must come to the front because the remote rectangle covers the
      // entire view.
      place(e0, {2 * W / 3, 0, W / 3, H / 3}, false);
      bringSubviewToFront(e0.showView);
    } else {
      place(e0, {0, H / 4, W / 2, H / 2}, true);
    }
    const auto& e1 = list[1];
    if (e1.isLocal) {
      place(e1, {2 * W / 3, 0, W / 3, H / 3}, false);
    } else {
      place(e1, {0, 0, W, H}, true);
    }
    return;
  }
  if (n <= 4) {
    // Column is i % 2 and row is i / 2 in whole numbers, so index 3 lands at the bottom right.
    for (size_t i = 0; i < n; ++i) {
      place(list[i], {W / 2 * (i % 2), H / 2 * (i / 2), W / 2, H / 2}, true);
    }
    return;
  }
  // More than the call view ever shows: the first four in square cells of a three-column grid.
  double c = W / 3;
  // Three columns put index 3 at the start of the second row.
  for (size_t i = 0; i < 4; ++i) place(list[i], {c * (i % 3), c * (i / 3), c, c}, true);
}

void RTCSiglePageCallView::layoutSubviews1V1Watch(const std::vector<RTCsubviewInfo>& list) {
  // Needed because updateRemoteVideoViewSize calls this with however many entries are shown.
  if (list.size() < 2) return;
  double W = bounds().width(), H = bounds().height();
  double S = platform::ui::Screen::mainBounds().width();
  double y0;
  const auto& e0 = list[0];
  if (e0.isLocal) {
    // The local square ends 10 short of the right edge, and the remote picture starts at 170,
    // which is 10 below it.
    place(e0, {W - 170, 0, 160, 160}, false);
    if (e0.showView) bringSubviewToFront(e0.showView);
    y0 = 170;
  } else {
    place(e0, {0, H / 4, W / 2, H / 2}, true);
    y0 = 10;
  }
  const auto& e1 = list[1];
  if (e1.isLocal) {
    place(e1, {2 * W / 3, 0, W / 3, H / 3}, false);
    return;
  }
  double w, h;
  switch (currentStyle_) {
    case 1: w = 176; h = 144; break;
    case 2: w = 176; h = 176; break;
    case 3: w = 233; h = 233; break;
    // Before a style is chosen the size follows the screen: a width of 414 gives 200, and x
    // becomes 107.
    default: w = h = std::floor(600 * S / 1242); break;
  }
  double x = std::floor((S - w) / 2);
  place(e1, {x, y0, w, h}, true);
}

// Places the pictures directly, without waiting for the next layout pass.
void RTCSiglePageCallView::updateRemoteVideoViewSize() {
  layoutSubviews1V1Watch(orderedShownEntries());
}

std::shared_ptr<platform::ui::Button> RTCSiglePageCallView::createBtn(const std::string& title) {
  auto button = platform::ui::Button::buttonWithType(platform::ui::ButtonType::kSystem);
  button->setBackgroundColor(platform::ui::Color::magenta());
  button->titleLabel().setAdjustsFontSizeToFitWidth(true);
  button->setTitle(title, platform::ui::ControlState::kNormal);
  button->setName(title);
  // The button is owned by this view, so its action holds the view weakly to avoid a cycle.
  std::weak_ptr<RTCSiglePageCallView> weakSelf =
      std::static_pointer_cast<RTCSiglePageCallView>(shared_from_this());
  button->addAction(platform::ui::kControlEventTouchUpInside, [weakSelf](platform::ui::Control& c) {
    if (auto self = weakSelf.lock()) self->onStyleChanged(c);
  });
  return button;
}

void RTCSiglePageCallView::addToolsView() {
  // Each layout pass in watch mode calls this, so the guard keeps the buttons from being created
  // again.
  if (style1_ && style2_ && style3_) return;
  double S = platform::ui::Screen::mainBounds().width(), H = bounds().height();
  // With a screen width of 414, g is 33 and b is 53, so the buttons start at 33, 106 and 179, each
  // 20 apart.
  double g = std::floor(100 * S / 1242), y = std::floor(H - 60), b = std::floor(160 * S / 1242);
  style1_ = createBtn("style1");
  style2_ = createBtn("style2");
  style3_ = createBtn("style3");
  addSubview(style1_);
  addSubview(style2_);
  addSubview(style3_);
  style1_->setFrame({g, y, b, 40});
  style2_->setFrame({g + b + 20, y, b, 40});
  style3_->setFrame({g + 2 * b + 40, y, b, 40});
}

// The sender is recognised by its address. Without a remote user there is no picture to resize, so
// the press is ignored and the style stays.
void RTCSiglePageCallView::onStyleChanged(const platform::ui::Control& sender) {
  if (remoteUids_.empty()) return;
  int style;
  if (&sender == style1_.get()) {
    style = 1;
  } else if (&sender == style2_.get()) {
    style = 2;
  } else if (&sender == style3_.get()) {
    style = 3;
  } else {
    return;
  }
  DemoLog("onStyleChanged style%d", style);
  // Stored before the update, which reads it, and kept so that later layout passes use the same
  // size.
  currentStyle_ = style;
  updateRemoteVideoViewSize();
}
