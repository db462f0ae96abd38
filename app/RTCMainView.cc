/*
 * Builds the first screen's controls once in initWithFrame and gives them their frames in
 * layoutSubviews, which scales a 1242 by 2208 design to the current bounds. A press on the start
 * button goes through onStartCall, which reads the two text fields and the switch at that moment
 * and hands them to the delegate unchecked. The device lookup at the end serves only to choose the
 * button's corner radius.
 */
#include "app/RTCMainView.h"

#include <sys/utsname.h>

#include <map>

#include "platform/ui/screen.h"

using platform::ui::Color;
using platform::ui::Label;
using platform::ui::TextAlignment;

namespace {

// Labels are left at their default alignment unless centred is set.
std::shared_ptr<Label> MakeLabel(const std::string& text, const std::string& font, double size,
                                 Color color, bool centred) {
  auto l = std::make_shared<Label>();
  l->setText(text);
  l->setFont({font, size});
  l->setTextColor(color);
  if (centred) l->setTextAlignment(TextAlignment::kCenter);
  return l;
}

}  // namespace

// The constructor is private, so make_shared can't reach it and the object is created with new.
// The wiring is done here and not in the constructor because the weak pointers for the actions
// need an owning shared_ptr first.
std::shared_ptr<RTCMainView> RTCMainView::initWithFrame(const platform::ui::Rect& frame) {
  auto v = std::shared_ptr<RTCMainView>(new RTCMainView());
  v->setFrame(frame);
  const Color ink = Color::rgb(68, 73, 90);
  v->logoImageView_ = std::make_shared<platform::ui::ImageView>();
  v->addSubview(v->logoImageView_);
  v->welcomLabel_ = MakeLabel("欢迎来到Mirel云RTC", "PingFangSC-Medium", 30, ink, true);
  v->addSubview(v->welcomLabel_);
  v->entryRoomLabel_ = MakeLabel("进入房间后开始你的旅程", "PingFangSC-Regular", 15, ink, true);
  v->addSubview(v->entryRoomLabel_);
  v->serviceProviderLabel_ =
      MakeLabel("Mirel云提供计算服务", "PingFangSC-Regular", 16, Color::rgb(210, 211, 219), false);
  v->addSubview(v->serviceProviderLabel_);
  v->roomText_ = RTCTextField::initWithFrame({});
  // A default room name, replaced when setParams is called with a stored or command-line room.
  v->roomText_->setRoomText("654");
  v->addSubview(v->roomText_);
  v->userId_ = RTCTextField::initWithFrame({});
  v->userId_->setPlaceHolder("输入用户ID，同一房间ID须唯一");
  v->addSubview(v->userId_);
  v->watchLable_ = MakeLabel("1v1手表场景", "PingFangSC-Regular", 15, ink, true);
  v->addSubview(v->watchLable_);
  // The view owns the controls and they own their actions. A strong pointer in an action would
  // close that circle and keep the view alive for good.
  std::weak_ptr<RTCMainView> weakSelf = v;
  v->isWatch_ = std::make_shared<platform::ui::Switch>();
  v->isWatch_->addAction(platform::ui::kControlEventValueChanged, [weakSelf](auto&) {
    if (auto self = weakSelf.lock()) self->onSwitchChanged();
  });
  v->addSubview(v->isWatch_);
  v->startCallButton_ = platform::ui::Button::buttonWithType(platform::ui::ButtonType::kCustom);
  auto device = judgeDevice();
  // Only these four names get the larger radius; an unknown machine gives nullopt and falls back
  // to 20.
  bool notched = device && (*device == "iPhone X" || *device == "iPhone XR" ||
                            *device == "iPhone XS" || *device == "iPhone XS Max");
  v->startCallButton_->setCornerRadius(notched ? 25 : 20);
  v->startCallButton_->setClipsToBounds(true);
  v->startCallButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
  v->startCallButton_->setTitle("开始通话", platform::ui::ControlState::kNormal);
  v->startCallButton_->addAction(platform::ui::kControlEventTouchUpInside, [weakSelf](auto&) {
    if (auto self = weakSelf.lock()) self->onStartCall();
  });
  v->addSubview(v->startCallButton_);
  v->setBackgroundColor(Color::systemBackground());
  return v;
}

// Each length is a design value times W/1242 or H/2208. With bounds of 414 by 736 both factors are
// one third, so the logo is 65.3 wide and 74 high. The order matters: the room field is placed
// from the entry label's frame, and the user field, switch row and start button from the room
// field's.
void RTCMainView::layoutSubviews() {
  double W = bounds().width(), H = bounds().height();
  double S = platform::ui::Screen::mainBounds().height();
  double c = 196 * W / 1242;
  // Loaded at the first layout and then kept, so later passes don't look it up again.
  if (!image_) image_ = platform::ui::Image::named("first_page_logo.png");
  logoImageView_->setImage(image_);
  logoImageView_->setFrame({523 * W / 1242, 91.7 * H / 2208, c, c * 222 / 196});
  double d = 912 * W / 1242;
  welcomLabel_->setFrame({165 * W / 1242, 443 * H / 2208, d, d * 140 / 912});
  // The welcome label's width sets this height, which the entry label and the switch row share:
  // 304 wide gives about 38.3.
  double e = d * 70 / 556;
  entryRoomLabel_->setFrame({343 * W / 1242, 598 * H / 2208, 556 * W / 1242, e});
  roomText_->setFrame({97 * W / 1242, entryRoomLabel_->frame().maxY() + 300 * H / 2208, 1070 * W / 1242, 50});
  // The user field sits directly on top of the room field, whose height is also 50.
  userId_->setFrame({97 * W / 1242, roomText_->frame().y() - 50, 1070 * W / 1242, 50});
  double o = roomText_->frame().maxY() + 10 * H / 2208;
  watchLable_->setFrame({roomText_->frame().x() - 10, o, 400 * W / 1242, e});
  isWatch_->setFrame({1000 * W / 1242, o, 100 * W / 1242, e});
  // The height follows the screen and not this view's bounds: a 736 high screen gives about 46.7.
  startCallButton_->setFrame({roomText_->frame().x(), watchLable_->frame().maxY() + 179 * H / 2208,
                              roomText_->frame().width(), 140 * S / 2208});
  startCallButton_->setBackgroundColor(Color::rgb(77, 102, 254));
  serviceProviderLabel_->setFrame({383 * W / 1242, 2070 * H / 2208, 477 * W / 1242, d * 69 / 477});
}

// Both arguments are strings, so swapping user and room would compile without a warning.
void RTCMainView::setParams(const std::string& userId, const std::string& roomName) {
  userId_->setRoomText(userId);
  roomText_->setRoomText(roomName);
}

// Does nothing once the delegate is gone.
void RTCMainView::onStartCall() {
  if (auto d = delegate_.lock()) {
    d->mainViewDidInputRoom(*this, roomText_->roomText(), userId_->roomText(), isWatch_->isOn());
  }
}

// Matches the whole machine string, so "iPhone10,3" gives "iPhone X" while a model outside the
// table gives nullopt. The table is built on the first call and reused.
std::optional<std::string> RTCMainView::deviceNameForMachine(const std::string& machine) {
  static const std::map<std::string, std::string> kNames = {
      {"iPhone1,1", "iPhone 2G"},       {"iPhone1,2", "iPhone 3G"},      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},        {"iPhone3,2", "iPhone 4"},       {"iPhone3,3", "iPhone 4"},
      {"iPhone4,1", "iPhone 4S"},       {"iPhone5,1", "iPhone 5"},       {"iPhone5,2", "iPhone 5"},
      {"iPhone5,3", "iPhone 5c"},       {"iPhone5,4", "iPhone 5c"},      {"iPhone6,1", "iPhone 5s"},
      {"iPhone6,2", "iPhone 5s"},       {"iPhone7,1", "iPhone 6 Plus"},  {"iPhone7,2", "iPhone 6"},
      {"iPhone8,1", "iPhone 6s"},       {"iPhone8,2", "iPhone 6s Plus"}, {"iPhone8,4", "iPhone SE"},
      {"iPhone9,1", "iPhone 7"},        {"iPhone9,2", "iPhone 7 Plus"},  {"iPhone10,1", "iPhone 8"},
      {"iPhone10,4", "iPhone 8"},       {"iPhone10,2", "iPhone 8 Plus"}, {"iPhone10,5", "iPhone 8 Plus"},
      {"iPhone10,3", "iPhone X"},       {"iPhone10,6", "iPhone X"},      {"iPhone11,8", "iPhone XR"},
      {"iPhone11,2", "iPhone XS"},      {"iPhone11,4", "iPhone XS Max"}, {"iPhone11,6", "iPhone XS Max"},
  };
  auto it = kNames.find(machine);
  if (it == kNames.end()) return std::nullopt;
  return it->second;
}

// Relies on uname reporting the hardware model in its machine field; on a host that reports a
// processor type there, the lookup finds nothing.
std::optional<std::string> RTCMainView::judgeDevice() {
  utsname info{};
  if (uname(&info) != 0) return std::nullopt;
  return deviceNameForMachine(info.machine);
}
