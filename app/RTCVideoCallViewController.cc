/*
 * Runs one call: it creates the call view, configures and logs in the room client, and carries
 * events between the two. Loading the view starts the call, so the room data from initForRoom must
 * be set by then. Button taps arrive through the view's delegate methods and become client calls.
 * Stream events from the client look up a record in the shared user manager, connect its video
 * view and pass it to the call view, which answers with play or pause requests for the remote
 * users. Hangup and the destructor both log out.
 */
#include "app/RTCVideoCallViewController.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/DemoConfig.h"
#include "app/DemoLog.h"
#include "app/UserRemoteManager.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/media/synthetic_camera.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"

std::shared_ptr<RTCVideoCallViewController> RTCVideoCallViewController::initForRoom(
    const std::string& roomName, const std::string& userId, bool isWatch,
    std::weak_ptr<RTCVideoCallViewControllerDelegate> delegate, RTCRoomApiClient::Factory apiFactory) {
  auto c = std::shared_ptr<RTCVideoCallViewController>(new RTCVideoCallViewController());
  c->delegate_ = std::move(delegate);
  // The call starts on the loudspeaker. loadView shows this value on the button and call() presets
  // it in the client, so all three start out equal.
  c->isSwitchSpeaker_ = true;
  c->isWatch_ = isWatch;
  // Text that does not begin with a number gives id 0, and trailing characters are dropped:
  // "42abc" becomes 42.
  c->userId_ = std::strtoll(userId.c_str(), nullptr, 10);
  DemoLog("userId:%lld", static_cast<long long>(c->userId_));
  c->roomName_ = roomName;
  c->appId_ = DemoConfig::shared().appId;
  c->tokenStr_ = DemoConfig::shared().tokenStr;
  c->apiFactory_ = std::move(apiFactory);
  RTCRoomApiClient::setVerbose(true);
  return c;
}

// The tokens are set only if viewDidLoad has run, hence the checks. The user manager is a shared
// instance that outlives this controller, so it is told to drop its remote users here. The logout
// also covers a controller that is released without a hangup.
RTCVideoCallViewController::~RTCVideoCallViewController() {
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  if (activeToken_) center.removeObserver(activeToken_);
  if (resignToken_) center.removeObserver(resignToken_);
  UserRemoteManager::instance()->remoteAllRemove();
  if (rtcRoomApi_) rtcRoomApi_->logoutRtcRoom();
}

std::shared_ptr<RTCVideoUserInfoView> RTCVideoCallViewController::localUserInfoView() {
  // Made on first use, so call() and setupUserID share one label view whichever comes first.
  if (!localUserInfoView_) localUserInfoView_ = RTCVideoUserInfoView::initWithFrame({5, 0, 200, 40});
  return localUserInfoView_;
}

void RTCVideoCallViewController::loadView() {
  videoCallView_ = RTCVideoCallView::initWithFrame({}, isWatch_, userId_, RTCRoomApiClient::sdkVersion());
  videoCallView_->setDelegate(self());
  videoCallView_->roomInfoLabel()->setText("房间号：" + roomName_);
  // Shows "Connecting..." at once, before the client has reported a state.
  videoCallView_->statusLabel()->setText(statusTextForState(2).value_or(""));
  videoCallView_->updateRouteChangeStatus(isSwitchSpeaker_);
  setView(videoCallView_);
  // Comes last because call() takes the local video view from videoCallView_ and may present an
  // alert.
  call();
}

void RTCVideoCallViewController::viewDidLoad() {
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  // The notification centre keeps these blocks. A strong pointer in them would hold the
  // controller, and its destructor, which removes the observers, would never run.
  std::weak_ptr<RTCVideoCallViewController> weakSelf = self();
  auto main = platform::dispatch::DispatchQueue::Main();
  activeToken_ = center.addObserverForName(platform::ui::kApplicationDidBecomeActiveNotification,
                                           nullptr, main, [weakSelf](const auto&) {
                                             if (auto s = weakSelf.lock()) s->applicationBecomeActive();
                                           });
  resignToken_ = center.addObserverForName(platform::ui::kApplicationWillResignActiveNotification,
                                           nullptr, main, [weakSelf](const auto&) {
                                             if (auto s = weakSelf.lock()) s->applicationWillResignActive();
                                           });
}

void RTCVideoCallViewController::call() {
  // Without a factory, or when it returns null, the user gets an alert and the screen stays up.
  // The other methods therefore check rtcRoomApi_ before they use it.
  rtcRoomApi_ = apiFactory_ ? apiFactory_(appId_, tokenStr_, self()) : nullptr;
  if (!rtcRoomApi_) {
    showAlertWithMessage("SDK init failed");
    return;
  }
  const DemoConfig& config = DemoConfig::shared();
  // Servers, keys and settings are all handed over before the login at the end of this method.
  rtcRoomApi_->setSignalServerWithUrl(config.signalUrl());
  if (!config.kcpKeys.empty()) rtcRoomApi_->setKcpEnvelopeKeys(config.kcpKeys);
  if (!config.collectorUrl.empty()) rtcRoomApi_->setCollectorServerWithUrl(config.collectorUrl);
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->signalChannelMode = config.carrier;
  settings->enablePruneSignal = config.pruned;
  // The watch scenario uses a small picture at a low rate: 288 by 352 captured and 240 by 280
  // encoded, both at 6 frames per second. Without it, the capture and encode settings keep their
  // defaults.
  if (isWatch_) {
    RtcVideoBaseParams capture;
    capture.videoFps = 6;
    capture.videoWidth = 288;
    capture.videoHeight = 352;
    settings->videoCaptureParams = capture;
    RtcVideoEncodeParams encode;
    encode.videoFps = 6;
    encode.videoWidth = 240;
    encode.videoHeight = 280;
    encode.videoBitrate = 500;
    encode.videoMinBitrate = 300;
    encode.videoCodecType = 5;
    settings->videoEncodeParams = {{"video", encode}};
    settings->isEnableFixedResolution = true;
    settings->netEqMaxDelay = 400;
    settings->audioCodecType = 5;
    // Replaces the carrier value taken from the configuration above, so in the watch scenario that
    // setting has no effect.
    settings->signalChannelMode = 1;
    settings->isEnableFec = false;
    settings->audioLevelEnable = false;
  }
  // With an upload endpoint the session's debug log goes there after the call.
  const std::string& upload = DemoConfig::shared().logUploadUrl;
  // The flag takes the result of setting the upload address, so this has to happen before
  // setParamSettings passes the settings on.
  if (!upload.empty()) settings->enableLogPost = rtcRoomApi_->setLogUploadServerWithUrl(upload);
  rtcRoomApi_->setParamSettings(settings, 1);
  rtcRoomApi_->setCameraFace(true);
  rtcRoomApi_->presetLoudSpeaker(isSwitchSpeaker_);
  auto local = videoCallView_->localVideoView();
  rtcRoomApi_->setLocalDisplay(local);
  // The label is a child of the video view, so it moves and hides with it.
  local->videoView()->addSubview(localUserInfoView());
  localUserInfoView()->setupUserId(userId_);
  local->videoView()->setHidden(false);
  rtcRoomApi_->loginRtcRoomWithRoomName(roomName_, userId_, DemoConfig::shared().displayName);
  if (DemoConfig::shared().reportRemoteVideo) reportRemoteVideo();
}

// Prints one line per remote user that has a decoded picture, then schedules itself again after a
// second. Users without a view, frame or pixel buffer are left out. User 42 with a 240 by 280
// frame and counter 17 gives "REMOTE_VIDEO 42 240x280 frame 17"; a frame without a readable
// counter shows -1.
void RTCVideoCallViewController::reportRemoteVideo() {
  for (const auto& record : UserRemoteManager::instance()->remoteAllUsers()) {
    if (!record->videoView) continue;
    auto frame = record->videoView->renderView()->currentFrame();
    if (!frame || !frame->buffer || !frame->buffer->pixelBuffer()) continue;
    auto counter = platform::media::SyntheticCamera::ReadCounter(*frame->buffer->pixelBuffer());
    std::printf("REMOTE_VIDEO %lld %dx%d frame %lld\n", static_cast<long long>(record->userId), frame->width(),
                frame->height(), counter ? static_cast<long long>(*counter) : -1LL);
  }
  // Output to a pipe or file is buffered in blocks, so without the flush a reader would get the
  // lines late.
  std::fflush(stdout);
  // The weak pointer ends the chain once the controller is gone; hangup alone does not stop it. A
  // second call from elsewhere would start a second chain.
  std::weak_ptr<RTCVideoCallViewController> weakSelf = self();
  platform::dispatch::DispatchQueue::Main()->AsyncAfter(std::chrono::seconds(1), [weakSelf] {
    if (auto s = weakSelf.lock()) s->reportRemoteVideo();
  });
}

// Sending is stopped before the logout. The delegate is told last, and also when no client could
// be made, so the screen can be closed after a failed start.
void RTCVideoCallViewController::hangup() {
  if (rtcRoomApi_) {
    rtcRoomApi_->stopPublishStreaming(true);
    rtcRoomApi_->logoutRtcRoom();
  }
  if (auto d = delegate_.lock()) d->viewControllerDidFinish(*this);
}

// A lost connection is shown while the SDK reconnects, over the views it has emptied.
std::optional<std::string> RTCVideoCallViewController::statusTextForState(int64_t state) {
  // Any other state gives nullopt, which the callers turn into an empty text. State 3, connected,
  // thus clears an earlier "Connecting...".
  if (state == 2) return "Connecting...";
  if (state == 4) return "Reconnecting...";
  if (state == 1) return "Failed...";
  return std::nullopt;
}

void RTCVideoCallViewController::setupUserID() {
  localUserInfoView()->setupUserId(userId_);
  for (auto& record : UserRemoteManager::instance()->remoteSubScribedUsers()) {
    // The id is read from the video view, not from the record, so setUserId must have been called
    // on that view first.
    if (record->videoView && record->userInfoView) {
      record->userInfoView->setupUserId(record->videoView->userId());
    }
  }
}

void RTCVideoCallViewController::showAlertWithMessage(const std::string& message) {
  auto alert = platform::ui::AlertController::alertControllerWithTitle("", message);
  alert->addAction({"OK", platform::ui::AlertActionStyle::kDefault, nullptr});
  presentViewController(alert, true);
}

// Brings back the user's own microphone choice: someone who was muted before leaving the app stays
// muted on return.
void RTCVideoCallViewController::applicationBecomeActive() {
  if (!rtcRoomApi_) return;
  rtcRoomApi_->enableLocalAudio(true);
  rtcRoomApi_->muteMicphone(ismuteMicphone_);
}

// Mutes without changing ismuteMicphone_, because applicationBecomeActive needs the earlier
// choice.
void RTCVideoCallViewController::applicationWillResignActive() {
  if (!rtcRoomApi_) return;
  rtcRoomApi_->enableLocalAudio(false);
  rtcRoomApi_->muteMicphone(true);
}

// nullopt when there is no client; otherwise the client's answer is passed through.
std::optional<std::vector<RtcRoomUserInfo>> RTCVideoCallViewController::rtcViewQueryUserListOfRoom() {
  return rtcRoomApi_ ? rtcRoomApi_->queryMessageUserListOfRoom() : std::nullopt;
}

void RTCVideoCallViewController::onShowEngineStates() {
  if (rtcRoomApi_) rtcRoomApi_->setEngineStateStatistics(true);
}

void RTCVideoCallViewController::videoCallViewDidEnableStats() {
  bShowStates_ = !bShowStates_;
  if (rtcRoomApi_) rtcRoomApi_->setEngineStateStatistics(bShowStates_);
}

void RTCVideoCallViewController::videoCallViewDidTapScreen(double x, double y, double width,
                                                           double height) {
  if (rtcRoomApi_) rtcRoomApi_->cameraFocusWithPoint(x, y, width, height);
}

void RTCVideoCallViewController::videoCallViewDidMuteMicphone(RTCVideoCallView&) {
  // The flag changes even without a client, so it stays in step with the button's picture.
  ismuteMicphone_ = !ismuteMicphone_;
  if (rtcRoomApi_) rtcRoomApi_->muteMicphone(ismuteMicphone_);
}

void RTCVideoCallViewController::videoCallViewDidSwitchCamera(RTCVideoCallView&) {
  if (rtcRoomApi_) rtcRoomApi_->switchCamera();
}

void RTCVideoCallViewController::videoCallViewDidMuteCamera(RTCVideoCallView&, bool mute) {
  if (rtcRoomApi_) rtcRoomApi_->muteCamera(mute);
}

void RTCVideoCallViewController::videoCallViewDidChangeRoute(RTCVideoCallView&) {
  isSwitchSpeaker_ = !isSwitchSpeaker_;
  // The client call takes no target route. It works as a switch, so the flag has to be inverted
  // exactly once for each call.
  if (rtcRoomApi_) rtcRoomApi_->switchLoundSpeaker();
}

void RTCVideoCallViewController::videoCallViewDidHangup(RTCVideoCallView&) {
  DemoLog("Click hangup botton!");
  hangup();
}

void RTCVideoCallViewController::videoCallViewDidRemoteviewDisappear(bool gone,
                                                                     const std::string& remoteUid) {
  // gone is the opposite of the play state: true with "42" asks the client to stop playing user
  // 42's video. The text was made with std::to_string, so it converts back exactly.
  if (rtcRoomApi_) rtcRoomApi_->setRemoteVideoPlayState(!gone, std::strtoll(remoteUid.c_str(), nullptr, 10));
}

void RTCVideoCallViewController::videoCallAudoDidRemoteviewDisappear(bool gone,
                                                                     const std::string& remoteUid) {
  if (rtcRoomApi_) rtcRoomApi_->setRemoteAudioPlayState(!gone, std::strtoll(remoteUid.c_str(), nullptr, 10));
}

// Only the user manager is told here. The user's view enters the grid later, when a stream event
// with state 1 arrives.
void RTCVideoCallViewController::onRemoteUserJoinRoom(int64_t uid, const std::string& userName) {
  DemoLog("onRemoteUserJoinRoom uid:%lld name:%s", static_cast<long long>(uid), userName.c_str());
  UserRemoteManager::instance()->remoteUserJoin(uid);
}

void RTCVideoCallViewController::onRemoteUserLeaveRoom(int64_t uid, const std::string& userName) {
  DemoLog("onRemoteUserLeaveRoom uid:%lld name:%s", static_cast<long long>(uid), userName.c_str());
  UserRemoteManager::instance()->remoteUserLeave(uid);
}

void RTCVideoCallViewController::onError(int64_t code, const std::string& errMsg,
                                         const Json::Value& extInfo) {
  DemoLog("onError, code:%d, msg:%s, %s", static_cast<int>(code), errMsg.c_str(),
          extInfo.toStyledString().c_str());
  // Errors interrupt the user with an alert, while warnings are only logged.
  showAlertWithMessage(errMsg);
}

void RTCVideoCallViewController::onWarning(int64_t code, const std::string& warningMsg,
                                           const Json::Value& extInfo) {
  DemoLog("onWarning, code:%d, msg:%s, %s", static_cast<int>(code), warningMsg.c_str(),
          extInfo.toStyledString().c_str());
}

void RTCVideoCallViewController::onFirstVideoFrame(int64_t uid, int32_t width, int32_t height) {
  DemoLog("onFirstVideoFrame, uid:%ld ,%dx%d", static_cast<long>(uid), width, height);
}

void RTCVideoCallViewController::onConnectionStateChanged(int64_t state, int64_t reason) {
  DemoLog("onConnectionStateChanged, state:%ld, reason:%ld", static_cast<long>(state),
          static_cast<long>(reason));
  // The label is changed on the main queue, whatever thread the event came on. By the time the
  // block runs the controller may be gone or have no view, so both are checked.
  std::weak_ptr<RTCVideoCallViewController> weakSelf = self();
  platform::dispatch::DispatchQueue::Main()->Async([weakSelf, state] {
    auto strong = weakSelf.lock();
    if (!strong || !strong->videoCallView_) return;
    strong->videoCallView_->statusLabel()->setText(statusTextForState(state).value_or(""));
    // The status label is sized and centred during layout, so the new text needs another pass.
    strong->videoCallView_->setNeedsLayout();
  });
  if (state == 3) DemoLog("onConnectionStateChanged connected!");
}

void RTCVideoCallViewController::onRemoteUserVideoAvailable(int64_t uid, const std::string& desc,
                                                            bool available) {
  DemoLog("onRemoteUserVideoAvailable uid:%lld desc:%s available:%d", static_cast<long long>(uid),
          desc.c_str(), available);
}

void RTCVideoCallViewController::onRemoteUserAudioAvailable(int64_t uid, const std::string& desc,
                                                            bool available) {
  DemoLog("onRemoteUserAudioAvailable uid:%lld desc:%s available:%d", static_cast<long long>(uid),
          desc.c_str(), available);
}

void RTCVideoCallViewController::onSendMediaState(int64_t mediaType, int32_t state) {
  DemoLog("onSendMediaState type:%lld state:%d", static_cast<long long>(mediaType), state);
}

void RTCVideoCallViewController::onVideoStreamChangedState(int64_t uid, const std::string& userName,
                                                           const std::string& desc, int64_t state) {
  DemoLog("onVideoStreamChangedState uid:%lld name:%s desc:%s state:%lld",
          static_cast<long long>(uid), userName.c_str(), desc.c_str(), static_cast<long long>(state));
  // Streams with another description are logged and otherwise ignored.
  if (desc != "video" && desc != "audio") return;
  auto manager = UserRemoteManager::instance();
  auto record = manager->remoteUserQuery(uid);
  // State 1 adds the user's view and state 2 takes it away; other values change nothing.
  if (state == 1) {
    // Without a record there is no view to connect, so only the id labels are refreshed.
    if (!record) {
      setupUserID();
      return;
    }
    if (rtcRoomApi_) rtcRoomApi_->setRemoteDisplay(record->videoView, uid);
    // The view needs its id before setupUserID, which copies it into the label.
    record->videoView->setUserId(uid);
    setupUserID();
    // Must come before updateSubView, which reads the manager's subscribed count to choose between
    // shown and hidden.
    manager->remoteUserSubStatus(uid, true);
    videoCallView_->updateSubView(record->videoView, uid, true);
  } else if (state == 2 && record) {
    // The view leaves the screen first; then the status is cleared and the grid drops its entry,
    // so the play and pause pass already sees the user as unsubscribed.
    record->videoView->videoView()->removeFromSuperview();
    manager->remoteUserSubStatus(uid, false);
    videoCallView_->updateSubView(record->videoView, uid, false);
  }
}

void RTCVideoCallViewController::onAudioStreamChangedState(int64_t uid, const std::string& userName,
                                                           const std::string& desc, int64_t state) {
  DemoLog("onAudioStreamChangedState uid:%lld name:%s desc:%s state:%lld",
          static_cast<long long>(uid), userName.c_str(), desc.c_str(), static_cast<long long>(state));
}

void RTCVideoCallViewController::onEngineStatisticsInfo(const Json::Value& statistics) {
  DemoLog("onEngineStatisticsInfo = %s", statistics.toStyledString().c_str());
}
