/*
 * Assembles the call screen's widgets once in a factory, then reacts to layout passes, button taps
 * and remote views that come or go. Frames are scaled from a 1242 by 2208 design to the main
 * screen. Apart from hangup, a tap flips a flag and changes the button's picture before the
 * delegate is told. For remote views the grid is changed first; its uid lists are then compared
 * with the shared user manager's records, so the delegate can play what is shown and pause what is
 * not.
 */
#include "app/RTCVideoCallView.h"

#include <algorithm>
#include <ctime>

#include "app/DemoLog.h"
#include "app/UserRemoteManager.h"
#include "platform/ui/screen.h"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::ControlState;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::Label;
using platform::ui::Rect;

std::shared_ptr<RTCVideoCallView> RTCVideoCallView::initWithFrame(const Rect& frame, bool isWatch,
                                                                  int64_t uid,
                                                                  const std::string& sdkVersion) {
  // A shared_ptr must own the object before the first makeButton call, which uses
  // shared_from_this. The private constructor rules out make_shared.
  auto v = std::shared_ptr<RTCVideoCallView>(new RTCVideoCallView());
  v->setFrame(frame);
  v->isOpeningMonitor_ = true;
  v->isWatch_ = isWatch;
  v->userId_ = uid;
  v->sdkVersion_ = sdkVersion;
  Rect screen = platform::ui::Screen::mainBounds();
  v->localVideoViewW_ = 450 * screen.width() / 1242;
  v->localVideoViewH_ = 800 * screen.height() / 2208;

  v->localVideoView_ = RTCLocalVideoView::initWithDelegate(nullptr);
  // The grid gets its real frame in layoutSubviews. The preview is keyed by the text form of uid,
  // as remote entries are, so a remote user must have a different id.
  v->grid_ = RTCSiglePageCallView::initWithFrame({}, isWatch);
  v->grid_->addRTCsubView(std::to_string(uid), true, v->localVideoView_->videoView(), {720, 1280},
                          true);
  v->addSubview(v->grid_);

  v->muteMicPhone_ = v->makeButton("mute_mic_two_n.png", &RTCVideoCallView::onMicphoneChange);
  v->muteMicPhoneLabel_ = v->makeCaption("静音");
  v->routeChangeButton_ = v->makeButton("loundspeaker_n.png", &RTCVideoCallView::onRouteChange);
  // This button has a second picture for the selected state, so updateRouteChangeStatus only has
  // to set that state; the microphone and camera buttons replace their normal picture instead.
  v->routeChangeButton_->setImage(Image::named("loundspeaker_y.png"), ControlState::kSelected);
  v->routChangeLabel_ = v->makeCaption("扬声器");
  v->hangupButton_ = v->makeButton("cancel_call.png", &RTCVideoCallView::onHangup);
  v->hangupLabel_ = v->makeCaption("取消");
  v->muteCamera_ = v->makeButton("switch_voice_n.png", &RTCVideoCallView::onCameraChange);
  v->muteCameraLabel_ = v->makeCaption("切到音频通话");
  v->cameraSwitchButton_ = v->makeButton("switch_camera_n.png", &RTCVideoCallView::onCameraSwitch);
  v->cameraSwitchLabel_ = v->makeCaption("切换摄像头");

  v->statusLabel_ = std::make_shared<Label>();
  v->statusLabel_->setFont({"Roboto", 16});
  v->statusLabel_->setTextColor(Color::white());
  v->addSubview(v->statusLabel_);
  v->timeDisplayLabel_ = std::make_shared<Label>();
  v->timeDisplayLabel_->setAdjustsFontSizeToFitWidth(true);
  v->timeDisplayLabel_->setTextColor(Color::white());
  v->addSubview(v->timeDisplayLabel_);
  v->personPhotoImgView_ = std::make_shared<platform::ui::ImageView>(Image::named("first_page_logo.png"));
  v->addSubview(v->personPhotoImgView_);
  v->roomInfoLabel_ = std::make_shared<Label>();
  v->roomInfoLabel_->setText("房间号：");
  v->roomInfoLabel_->setAdjustsFontSizeToFitWidth(true);
  v->roomInfoLabel_->setTextColor(Color::white());
  v->addSubview(v->roomInfoLabel_);
  // The photo was added after the grid and the buttons, so it is moved behind them to keep them
  // visible.
  v->sendSubviewToBack(v->personPhotoImgView_);
  v->setBackgroundColor(Color::black());

  UserRemoteManager::instance()->setVideoViewDelegate(v);
  return v;
}

std::shared_ptr<Button> RTCVideoCallView::makeButton(const std::string& image,
                                                     void (RTCVideoCallView::*action)()) {
  auto b = Button::buttonWithType(platform::ui::ButtonType::kCustom);
  b->setImage(Image::named(image), ControlState::kNormal);
  b->setClipsToBounds(true);
  b->setName(image);
  // The view owns the button and the button owns its action, so a strong pointer in the lambda
  // would form a cycle and the view would never be freed.
  std::weak_ptr<RTCVideoCallView> weakSelf =
      std::static_pointer_cast<RTCVideoCallView>(shared_from_this());
  b->addAction(platform::ui::kControlEventTouchUpInside, [weakSelf, action](platform::ui::Control&) {
    if (auto self = weakSelf.lock()) ((*self).*action)();
  });
  addSubview(b);
  return b;
}

std::shared_ptr<Label> RTCVideoCallView::makeCaption(const std::string& text) {
  auto l = std::make_shared<Label>();
  l->setText(text);
  l->setAdjustsFontSizeToFitWidth(true);
  l->setTextColor(Color::white());
  addSubview(l);
  return l;
}

void RTCVideoCallView::layoutSubviews() {
  Rect screen = platform::ui::Screen::mainBounds();
  double W = screen.width(), H = screen.height();
  // Button side, button top, caption top and caption height. On a 1242 by 2208 screen they are
  // 160, 1883, 2020 and 112, so a caption begins 23 above the lower edge of a 160 high button.
  double t = 160 * W / 1242, o = 1883 * H / 2208, D = o + t - 23 * H / 2208, E = t * 42 / 60;
  grid_->setFrame({0, 300 * H / 2208, W, 1430 * H / 2208});
  localVideoView_->videoView()->setFrame(
      {29 * W / 1242, 210 * H / 2208, 450 * W / 1242, isWatch_ ? 450 * W / 1242 : 600 * H / 2208});
  // Each later button starts from the previous one's maxX, so the order of these calls matters. At
  // width 1242 the left edges are 88, 330, 573, 811 and 1053.
  muteMicPhone_->setFrame({88 * W / 1242, o, t, t});
  muteMicPhoneLabel_->setFrame({140 * W / 1242, D, 60 * W / 1242, E});
  routeChangeButton_->setFrame({muteMicPhone_->frame().maxX() + 82 * W / 1242, o, t, t});
  routChangeLabel_->setFrame({368 * W / 1242, D, 90 * W / 1242, E});
  double h = 155 * W / 1242;
  hangupButton_->setFrame({routeChangeButton_->frame().maxX() + 83 * W / 1242, 1886 * H / 2208, h, h});
  hangupLabel_->setFrame({623 * W / 1242, D, 60 * W / 1242, E});
  muteCamera_->setFrame({hangupButton_->frame().maxX() + 83 * W / 1242, o, t, t});
  muteCameraLabel_->setFrame({806 * W / 1242, D, 180 * W / 1242, E});
  cameraSwitchButton_->setFrame({muteCamera_->frame().maxX() + 82 * W / 1242, o, t, t});
  cameraSwitchLabel_->setFrame({1062 * W / 1242, D, 150 * W / 1242, E});
  // Half the width as radius turns the square frames into circles, so this must follow setFrame:
  // 160 gives 80.
  for (auto* b : {&muteMicPhone_, &routeChangeButton_, &hangupButton_, &muteCamera_, &cameraSwitchButton_}) {
    (*b)->setCornerRadius((*b)->frame().width() / 2);
  }
  grid_->setNeedsLayout();
  layoutBaseContentSubView(bounds());
}

void RTCVideoCallView::layoutBaseContentSubView(const Rect& rect) {
  Rect screen = platform::ui::Screen::mainBounds();
  double W = screen.width(), H = screen.height();
  // The label is fitted to its present text and then centred, so a status change needs a new
  // layout pass.
  statusLabel_->sizeToFit();
  statusLabel_->setCenter({rect.midX(), rect.midY()});
  roomInfoLabel_->setFrame({20, 40, 300, 20});
  double k = 100 * W / 1242;
  timeDisplayLabel_->setFrame({580 * W / 1242, 1728 * H / 2208, k, k * 56 / 100});
  timeDisplayLabel_->setText(getCurrentTime());
}

std::string RTCVideoCallView::getCurrentTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Twelve-hour time without an AM or PM mark: 15:07 becomes 03:07. Five characters and the
  // terminator fit in the 16 bytes.
  char text[16];
  std::strftime(text, sizeof text, "%I:%M", &local);
  return text;
}

Rect RTCVideoCallView::frameAtPosition(int index) const {
  double W = platform::ui::Screen::mainBounds().width();
  // Three cells of 414 fill the design width of 1242. Index 4 is column 1, row 1, so at that width
  // it starts at x 414, y 764.
  double c = 414 * W / 1242;
  return {c * (index % 3), 350 * W / 1242 + c * (index / 3), c, c};
}

void RTCVideoCallView::onMicphoneChange() {
  isMuteMic_ = !isMuteMic_;
  muteMicPhone_->setImage(Image::named(isMuteMic_ ? "mute_mic_two_y.png" : "mute_mic_two_n.png"),
                          ControlState::kNormal);
  if (auto d = delegate()) d->videoCallViewDidMuteMicphone(*this);
}

void RTCVideoCallView::onCameraSwitch() {
  isSwitchCamear_ = !isSwitchCamear_;
  cameraSwitchButton_->setImage(
      Image::named(isSwitchCamear_ ? "switch_camera_y.png" : "switch_camera_n.png"),
      ControlState::kNormal);
  if (auto d = delegate()) d->videoCallViewDidSwitchCamera(*this);
}

void RTCVideoCallView::onCameraChange() {
  isSwitchVoice_ = !isSwitchVoice_;
  muteCamera_->setImage(Image::named(isSwitchVoice_ ? "switch_voice_y.png" : "switch_voice_n.png"),
                        ControlState::kNormal);
  if (auto d = delegate()) d->videoCallViewDidMuteCamera(*this, !isSwitchVoice_);
}

void RTCVideoCallView::onRouteChange() {
  updateRouteChangeStatus(!isLoundSpeaker_);
  if (auto d = delegate()) d->videoCallViewDidChangeRoute(*this);
}

// Does not call the delegate, so the controller can show the starting route without causing a
// switch.
void RTCVideoCallView::updateRouteChangeStatus(bool loudSpeaker) {
  isLoundSpeaker_ = loudSpeaker;
  routeChangeButton_->setSelected(loudSpeaker);
}

void RTCVideoCallView::onHangup() {
  if (auto d = delegate()) d->videoCallViewDidHangup(*this);
}

void RTCVideoCallView::updateSubView(const std::shared_ptr<RTCRemoteVideoView>& view, int64_t uid,
                                     bool add) {
  if (!view) return;
  view->setRtcVideoViewMode(platform::ui::kScaleAspectFit);
  auto manager = UserRemoteManager::instance();
  size_t subscribed = manager->remoteSubscribeNumers();
  std::string uidText = std::to_string(uid);
  if (add) {
    // The subscribed count decides the place: at 3 the view is added as shown, at 4 as hidden.
    grid_->addRTCsubView(uidText, false, view->videoView(), view->videoResolution(), subscribed < 4);
  } else {
    grid_->removeRTCsubView(uidText);
  }
  auto d = delegate();
  // Goes through all users, not just uid, since one entry coming or going can change which others
  // have a place.
  for (auto& record : manager->remoteAllUsers()) {
    std::string text = std::to_string(record->userId);
    auto& shown = grid_->remoteUids();
    auto& added = grid_->allAddedUids();
    if (std::find(shown.begin(), shown.end(), text) != shown.end()) {
      if (d) d->videoCallViewDidRemoteviewDisappear(false, text);
    } else if (auto it = std::find(added.begin(), added.end(), text); it != added.end()) {
      if (d) d->videoCallViewDidRemoteviewDisappear(true, text);
      // This edits the grid's own list, so the pause is reported once and later passes skip the
      // user until the uid is listed again. A shown uid is reported as playing on every pass.
      added.erase(it);
    }
  }
}

void RTCVideoCallView::remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView&, double width,
                                                         double height) {
  DemoLog("didChangeVideoSize : size width:%f, height:%f", width, height);
}
