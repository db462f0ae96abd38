#include "platform/ui/alert_controller.h"

#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace platform::ui {

class AlertController::AlertView : public View {
 public:
  AlertView() {
    setBackgroundColor({0, 0, 0, 110});
    box_->setBackgroundColor(Color::rgb(245, 245, 245));
    box_->setCornerRadius(12);
    message_->setTextAlignment(TextAlignment::kCenter);
    message_->setAdjustsFontSizeToFitWidth(true);
    addSubview(box_);
    box_->addSubview(message_);
  }
  void layoutSubviews() override {
    Rect b = bounds();
    double w = std::min(270.0, b.width() - 40), h = 60 + 44.0 * buttons_.size();
    box_->setFrame({b.midX() - w / 2, b.midY() - h / 2, w, h});
    message_->setFrame({10, 10, w - 20, 40});
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame({0, 60 + 44.0 * i, w, 44});
  }
  std::shared_ptr<View> box_ = std::make_shared<View>();
  std::shared_ptr<Label> message_ = std::make_shared<Label>();
  std::vector<std::shared_ptr<Button>> buttons_;
};

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::string title,
                                                                           std::string message) {
  auto alert = std::make_shared<AlertController>();
  alert->title_ = std::move(title);
  alert->message_ = std::move(message);
  return alert;
}

void AlertController::loadView() {
  auto v = std::make_shared<AlertView>();
  v->message_->setText(message_);
  std::weak_ptr<AlertController> weakSelf =
      std::static_pointer_cast<AlertController>(shared_from_this());
  for (size_t i = 0; i < actions_.size(); ++i) {
    auto b = Button::buttonWithType(ButtonType::kSystem);
    b->setTitle(actions_[i].title, ControlState::kNormal);
    b->addAction(kControlEventTouchUpInside, [weakSelf, i](Control&) {
      if (auto self = weakSelf.lock()) self->selectAction(i);
    });
    v->box_->addSubview(b);
    v->buttons_.push_back(b);
  }
  setView(v);
}

void AlertController::selectAction(size_t index) {
  if (index >= actions_.size()) return;
  auto keep = shared_from_this();
  AlertAction action = actions_[index];
  dismissViewControllerAnimated(true);
  if (action.handler) action.handler(action);
}

}  // namespace platform::ui
