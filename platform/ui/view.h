#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/geometry.h"

namespace platform::ui {

// Autoresizing: which parts of a subview's frame follow a change of its superview's size.
enum AutoresizingMask : int {
  kAutoresizingNone = 0,
  kFlexibleLeftMargin = 1 << 0,
  kFlexibleWidth = 1 << 1,
  kFlexibleRightMargin = 1 << 2,
  kFlexibleTopMargin = 1 << 3,
  kFlexibleHeight = 1 << 4,
  kFlexibleBottomMargin = 1 << 5,
  kFlexibleAll = 0x3F,
};

// How a view shows content of another size (the platform's content modes, same numbers).
enum ContentMode : int { kScaleToFill = 0, kScaleAspectFit = 1, kScaleAspectFill = 2 };

// A rectangle in the view tree: frame in the superview's coordinates, subviews drawn in order
// (last on top), layout on demand. Views are made, changed and drawn on the main thread only.
class View : public std::enable_shared_from_this<View> {
 public:
  View() = default;
  explicit View(const Rect& frame) : frame_(frame) {}
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Rect frame() const { return frame_; }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return {0, 0, frame_.width(), frame_.height()}; }
  Point center() const { return {frame_.midX(), frame_.midY()}; }
  void setCenter(Point center);

  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void removeFromSuperview();
  void bringSubviewToFront(const std::shared_ptr<View>& view);
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  bool isDescendantOf(const View& other) const;

  bool hidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(Color color) { backgroundColor_ = color; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
  int autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(int mask) { autoresizingMask_ = mask; }
  int contentMode() const { return contentMode_; }
  virtual void setContentMode(int mode) { contentMode_ = mode; }
  bool userInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

  // Layout: layoutSubviews runs at the next layoutIfNeeded after a size change or a request.
  void setNeedsLayout() { needsLayout_ = true; }
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const { return frame_.size; }
  void sizeToFit();

  // Draws the view and its subviews with its top-left corner at `origin` (canvas points).
  void render(Canvas& canvas, Point origin);
  // The front-most visible, interactive view under `point` (in this view's coordinates).
  std::shared_ptr<View> hitTest(Point point);
  // Touch handling; `point` in this view's coordinates. Controls override these.
  virtual void touchBegan(Point) {}
  virtual void touchEnded(Point, bool inside) {}

  // This view's origin in the coordinates of the root of its tree.
  Point originInRoot() const;

  // A name for logs and tests.
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 protected:
  // Content of the view itself, above its background and below its subviews.
  virtual void drawContent(Canvas& canvas, const Rect& rect) {}

 private:
  void resizeSubviews(Size oldSize);

  Rect frame_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  bool hidden_ = false;
  Color backgroundColor_ = Color::clear();
  double cornerRadius_ = 0;
  bool clipsToBounds_ = false;
  int autoresizingMask_ = kAutoresizingNone;
  int contentMode_ = kScaleToFill;
  bool userInteractionEnabled_ = true;
  bool needsLayout_ = true;
  std::string name_;
};

}  // namespace platform::ui
