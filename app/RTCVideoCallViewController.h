#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/RTCRoomApiClient.h"
#include "app/RTCVideoCallView.h"
#include "app/RTCVideoUserInfoView.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/view_controller.h"
#include "sdk/MirelRtcRoom/model/MirelRtcRoomDelegate.h"

class RTCVideoCallViewController;

class RTCVideoCallViewControllerDelegate {
 public:
  virtual ~RTCVideoCallViewControllerDelegate() = default;
  virtual void viewControllerDidFinish(RTCVideoCallViewController& controller) = 0;
};

// The call screen: creates the room facade as soon as its view is loaded, logs in, turns the
// facade's room events into changes of the remote-user manager and the call view, and the call
// view's buttons into facade calls. Main thread (the connection-state report may come from
// another thread and only queues a block on the main queue).
class RTCVideoCallViewController : public platform::ui::ViewController,
                                   public RTCVideoCallViewDelegate,
                                   public MirelRtcRoomDelegate {
 public:
  static std::shared_ptr<RTCVideoCallViewController> initForRoom(
      const std::string& roomName, const std::string& userId, bool isWatch,
      std::weak_ptr<RTCVideoCallViewControllerDelegate> delegate,
      RTCRoomApiClient::Factory apiFactory = RTCRoomApiClient::makeRoomApi);
  ~RTCVideoCallViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void call();
  void hangup();
  static std::optional<std::string> statusTextForState(int64_t state);
  void setupUserID();
  void showAlertWithMessage(const std::string& message);
  void applicationBecomeActive();
  void applicationWillResignActive();
  std::optional<std::vector<RtcRoomUserInfo>> rtcViewQueryUserListOfRoom();
  void onShowEngineStates();
  void videoCallViewDidEnableStats();
  void videoCallViewDidTapScreen(double x, double y, double width, double height);

  // RTCVideoCallViewDelegate.
  void videoCallViewDidMuteMicphone(RTCVideoCallView& view) override;
  void videoCallViewDidSwitchCamera(RTCVideoCallView& view) override;
  void videoCallViewDidMuteCamera(RTCVideoCallView& view, bool mute) override;
  void videoCallViewDidChangeRoute(RTCVideoCallView& view) override;
  void videoCallViewDidHangup(RTCVideoCallView& view) override;
  void videoCallViewDidRemoteviewDisappear(bool gone, const std::string& remoteUid) override;
  void videoCallAudoDidRemoteviewDisappear(bool gone, const std::string& remoteUid) override;

  // MirelRtcRoomDelegate.
  void onRemoteUserJoinRoom(int64_t uid, const std::string& userName) override;
  void onRemoteUserLeaveRoom(int64_t uid, const std::string& userName) override;
  void onError(int64_t code, const std::string& errMsg, const Json::Value& extInfo) override;
  void onWarning(int64_t code, const std::string& warningMsg, const Json::Value& extInfo) override;
  void onFirstVideoFrame(int64_t uid, int32_t width, int32_t height) override;
  void onConnectionStateChanged(int64_t state, int64_t reason) override;
  void onRemoteUserVideoAvailable(int64_t uid, const std::string& desc, bool available) override;
  void onRemoteUserAudioAvailable(int64_t uid, const std::string& desc, bool available) override;
  void onSendMediaState(int64_t mediaType, int32_t state) override;
  void onVideoStreamChangedState(int64_t uid, const std::string& userName, const std::string& desc,
                                 int64_t state) override;
  void onAudioStreamChangedState(int64_t uid, const std::string& userName, const std::string& desc,
                                 int64_t state) override;
  void onEngineStatisticsInfo(const Json::Value& statistics) override;

  // With --report: a line on stdout per remote view that drew a frame, "REMOTE_VIDEO uid WxH
  // frame N" (N the frame counter the picture carries, -1 when it has none); then again in a second.
  void reportRemoteVideo();

  const std::shared_ptr<RTCVideoCallView>& videoCallView() const { return videoCallView_; }
  const std::shared_ptr<RTCRoomApiClient>& rtcRoomApi() const { return rtcRoomApi_; }
  std::shared_ptr<RTCVideoUserInfoView> localUserInfoView();
  const std::string& roomName() const { return roomName_; }
  int64_t userId() const { return userId_; }
  bool isWatch() const { return isWatch_; }
  bool ismuteMicphone() const { return ismuteMicphone_; }
  bool isSwitchSpeaker() const { return isSwitchSpeaker_; }
  bool bShowStates() const { return bShowStates_; }

 private:
  RTCVideoCallViewController() = default;
  std::shared_ptr<RTCVideoCallViewController> self() {
    return std::static_pointer_cast<RTCVideoCallViewController>(shared_from_this());
  }

  bool isWatch_ = false;
  bool bShowStates_ = false;
  bool ismuteMicphone_ = false;
  bool isSwitchSpeaker_ = false;
  std::weak_ptr<RTCVideoCallViewControllerDelegate> delegate_;
  std::shared_ptr<RTCVideoCallView> videoCallView_;
  std::string roomName_;
  int64_t userId_ = 0;
  std::string appId_;
  std::string tokenStr_;
  std::shared_ptr<RTCRoomApiClient> rtcRoomApi_;
  RTCRoomApiClient::Factory apiFactory_;
  std::shared_ptr<RTCVideoUserInfoView> localUserInfoView_;
  platform::foundation::NotificationCenter::Token activeToken_ = 0;
  platform::foundation::NotificationCenter::Token resignToken_ = 0;
};
