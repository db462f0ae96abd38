/*
 * Builds a white 14-point label for a user id and fits it to the view's width on layout;
 * initWithFrame is the way to create one, because the constructor alone leaves the label
 * unattached.
 */
#include "app/RTCVideoUserInfoView.h"

#include <string>

RTCVideoUserInfoView::RTCVideoUserInfoView(const platform::ui::Rect& frame) : View(frame) {
  nameLabel_ = std::make_shared<platform::ui::Label>();
  nameLabel_->setFont(platform::ui::Font::system(14));
  nameLabel_->setTextColor(platform::ui::Color::white());
}

std::shared_ptr<RTCVideoUserInfoView> RTCVideoUserInfoView::initWithFrame(
    const platform::ui::Rect& frame) {
  auto view = std::make_shared<RTCVideoUserInfoView>(frame);
  view->addSubview(view->nameLabel_);
  return view;
}

// The height is fixed: a 200x40 view gets a 200x30 label.
void RTCVideoUserInfoView::layoutSubviews() { nameLabel_->setFrame({0, 0, bounds().width(), 30}); }

void RTCVideoUserInfoView::setupUserId(int64_t userId) {
  nameLabel_->setText(std::to_string(userId));
  setNeedsLayout();
}
