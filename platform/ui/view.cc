/*
 * Keeps a tree of rectangles in which parents own their subviews and children point back weakly. A
 * change of size adjusts the subviews' frames at once and marks the view for layoutIfNeeded, which
 * works from parent to child. Rendering walks subviews_ from first to last and hit testing from
 * last to first, so the order of that list decides both what covers what and what gets the touch.
 */
#include "platform/ui/view.h"

#include <algorithm>

namespace platform::ui {

View::~View() {
  for (auto& child : subviews_) child->superview_.reset();
}

void View::setFrame(const Rect& frame) {
  Size old = frame_.size;
  frame_ = frame;
  if (old != frame.size) {
    // frame_ already holds the new size, which resizeSubviews reads. A move without a change of
    // size needs no layout.
    resizeSubviews(old);
    needsLayout_ = true;
  }
}

void View::setCenter(Point center) {
  setFrame({center.x - frame_.width() / 2, center.y - frame_.height() / 2, frame_.width(),
            frame_.height()});
}

// One axis of autoresizing: the change of the superview's size is shared among the flexible
// parts in proportion to their sizes, or equally when those sizes are all zero.
static void ResizeAxis(double oldTotal, double newTotal, bool flexLead, bool flexSize,
                       bool flexTrail, double& pos, double& size) {
  double delta = newTotal - oldTotal;
  if (delta == 0 || !(flexLead || flexSize || flexTrail)) return;
  // Total 100 to 200 with lead 10, size 80, trail 10: a flexible size alone takes all 100 and
  // becomes 180; two flexible margins take 50 each, so pos becomes 60. The new trail is implied,
  // not stored.
  double lead = pos, trail = oldTotal - pos - size;
  double sum = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
  int count = flexLead + flexSize + flexTrail;
  auto share = [&](bool flexible, double part) {
    if (!flexible) return 0.0;
    return sum > 0 ? delta * part / sum : delta / count;
  };
  double dLead = share(flexLead, lead), dSize = share(flexSize, size);
  pos += dLead;
  size = std::max(0.0, size + dSize);
}

void View::resizeSubviews(Size oldSize) {
  for (auto& child : subviews_) {
    int m = child->autoresizingMask_;
    if (m == kAutoresizingNone) continue;
    Rect f = child->frame_;
    double x = f.x(), w = f.width(), y = f.y(), h = f.height();
    ResizeAxis(oldSize.width, frame_.width(), m & kFlexibleLeftMargin, m & kFlexibleWidth,
               m & kFlexibleRightMargin, x, w);
    ResizeAxis(oldSize.height, frame_.height(), m & kFlexibleTopMargin, m & kFlexibleHeight,
               m & kFlexibleBottomMargin, y, h);
    child->setFrame({x, y, w, h});
  }
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  if (!view || view.get() == this) return;
  auto keep = view;  // removeFromSuperview may drop the last other reference
  if (view->superview().get() == this) {
    subviews_.erase(std::remove(subviews_.begin(), subviews_.end(), view), subviews_.end());
  } else {
    view->removeFromSuperview();
  }
  // Clamped after the removal: moving a view to the end of a list of three passes 3, but only 2
  // are left by now.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<long>(index), keep);
  // weak_from_this() is empty until a shared_ptr owns this view, so subviews are to be added after
  // construction.
  keep->superview_ = weak_from_this();
}

void View::removeFromSuperview() {
  auto parent = superview_.lock();
  superview_.reset();
  if (!parent) return;
  auto& list = parent->subviews_;
  // The erase may destroy this view if the list held the last reference, so nothing touches it
  // afterwards.
  list.erase(std::remove_if(list.begin(), list.end(), [this](auto& v) { return v.get() == this; }),
             list.end());
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  if (view && view->superview().get() == this) insertSubview(view, subviews_.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  if (view && view->superview().get() == this) insertSubview(view, 0);
}

bool View::isDescendantOf(const View& other) const {
  for (auto v = superview(); v; v = v->superview()) {
    if (v.get() == &other) return true;
  }
  return false;
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared first, so a request made during layoutSubviews stays for the next pass.
    needsLayout_ = false;
    layoutSubviews();
  }
  // A copy, taken after this view's layout, which may have added subviews; a child's layout could
  // still change the list during the loop.
  auto children = subviews_;
  for (auto& child : children) child->layoutIfNeeded();
}

void View::sizeToFit() {
  Size s = sizeThatFits(frame_.size);
  setFrame({frame_.x(), frame_.y(), s.width, s.height});
}

void View::render(Canvas& canvas, Point origin) {
  if (hidden_) return;
  Rect rect{origin.x, origin.y, frame_.width(), frame_.height()};
  canvas.fillRect(rect, backgroundColor_, cornerRadius_);
  if (clipsToBounds_) canvas.pushClip(rect);
  drawContent(canvas, rect);
  auto children = subviews_;
  for (auto& child : children) {
    // With origin (10, 20) and a child frame at (5, 5) the child draws at (15, 25).
    child->render(canvas, {origin.x + child->frame_.x(), origin.y + child->frame_.y()});
  }
  if (clipsToBounds_) canvas.popClip();
}

std::shared_ptr<View> View::hitTest(Point point) {
  // The point is in this view's own coordinates. A hidden or disabled view takes its whole subtree
  // out, and a child is not hit outside its parent's bounds.
  if (hidden_ || !userInteractionEnabled_ || !bounds().contains(point)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto& child = *it;
    if (auto hit = child->hitTest({point.x - child->frame_.x(), point.y - child->frame_.y()})) {
      return hit;
    }
  }
  return shared_from_this();
}

Point View::originInRoot() const {
  Point p{frame_.x(), frame_.y()};
  for (auto v = superview(); v; v = v->superview()) {
    p.x += v->frame_.x();
    p.y += v->frame_.y();
  }
  return p;
}

}  // namespace platform::ui
