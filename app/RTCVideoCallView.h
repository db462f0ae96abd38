/*
 * Declares the call view and the interface through which it hands button taps and play or pause
 * requests to its owner. The static factory builds the view with all its widgets; the owner then
 * sets a delegate and feeds remote views in through updateSubView. The view calls no room client
 * itself: its flags record what the buttons show, while the delegate keeps its own state and talks
 * to the SDK.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/RTCSiglePageCallView.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "sdk/MirelRtcRoom/videoview/RTCLocalVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"

class RTCVideoCallView;

// The call screen controller's side of the call view's buttons.
class RTCVideoCallViewDelegate {
 public:
  virtual ~RTCVideoCallViewDelegate() = default;
  virtual void videoCallViewDidMuteMicphone(RTCVideoCallView& view) = 0;
  virtual void videoCallViewDidSwitchCamera(RTCVideoCallView& view) = 0;
  virtual void videoCallViewDidMuteCamera(RTCVideoCallView& view, bool mute) = 0;
  virtual void videoCallViewDidChangeRoute(RTCVideoCallView& view) = 0;
  virtual void videoCallViewDidHangup(RTCVideoCallView& view) = 0;
  // gone: the user's video is paused (YES) or played (NO).
  virtual void videoCallViewDidRemoteviewDisappear(bool gone, const std::string& remoteUid) = 0;
  // gone has the same sense as above, here for the user's audio.
  virtual void videoCallAudoDidRemoteviewDisappear(bool gone, const std::string& remoteUid) = 0;
};

// The call screen's view: the video grid with the local preview and the remote views, five
// round buttons with captions, the room and status labels and a clock. Decides which remote
// views the grid shows and which remote videos are played. Main thread.
class RTCVideoCallView : public platform::ui::View, public RTCRemoteVideoViewDelegate {
 public:
  // uid is the local user's id and becomes the key of the preview's entry in the grid.
  static std::shared_ptr<RTCVideoCallView> initWithFrame(const platform::ui::Rect& frame,
                                                         bool isWatch, int64_t uid,
                                                         const std::string& sdkVersion);

  // Held weakly, so someone else must keep the delegate alive. Once it has expired, taps still
  // change the buttons but reach nobody.
  void setDelegate(std::weak_ptr<RTCVideoCallViewDelegate> delegate) { delegate_ = delegate; }

  void layoutSubviews() override;
  // Places the status, room and clock labels and refreshes the clock's text; the status label is
  // centred in rect.
  void layoutBaseContentSubView(const platform::ui::Rect& rect);

  void onMicphoneChange();
  void onRouteChange();
  void onHangup();
  void onCameraChange();
  void onCameraSwitch();
  void updateRouteChangeStatus(bool loudSpeaker);

  // Call it after the user manager's subscription status for uid has been updated, because the
  // choice between shown and hidden reads that count. A null view is ignored.
  void updateSubView(const std::shared_ptr<RTCRemoteVideoView>& view, int64_t uid, bool add);
  static std::string getCurrentTime();
  // index counts from 0, left to right in rows of three. It only computes a frame and moves no
  // view.
  platform::ui::Rect frameAtPosition(int index) const;

  void remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView& view, double width,
                                         double height) override;

  const std::shared_ptr<RTCLocalVideoView>& localVideoView() const { return localVideoView_; }
  const std::shared_ptr<RTCSiglePageCallView>& siglePageCallView() const { return grid_; }
  const std::shared_ptr<platform::ui::Label>& roomInfoLabel() const { return roomInfoLabel_; }
  const std::shared_ptr<platform::ui::Label>& statusLabel() const { return statusLabel_; }
  const std::shared_ptr<platform::ui::Label>& timeDisplayLabel() const { return timeDisplayLabel_; }
  const std::shared_ptr<platform::ui::Button>& muteMicPhone() const { return muteMicPhone_; }
  const std::shared_ptr<platform::ui::Button>& routeChangeButton() const { return routeChangeButton_; }
  const std::shared_ptr<platform::ui::Button>& hangupButton() const { return hangupButton_; }
  const std::shared_ptr<platform::ui::Button>& muteCamera() const { return muteCamera_; }
  const std::shared_ptr<platform::ui::Button>& cameraSwitchButton() const { return cameraSwitchButton_; }
  bool isMuteMic() const { return isMuteMic_; }
  bool isLoundSpeaker() const { return isLoundSpeaker_; }
  bool isSwitchVoice() const { return isSwitchVoice_; }
  bool isSwitchCamear() const { return isSwitchCamear_; }
  int64_t userId() const { return userId_; }
  const std::string& sdkVersion() const { return sdkVersion_; }

 private:
  RTCVideoCallView() = default;
  // Needs an object already owned by a shared_ptr, so it cannot be called from the constructor.
  std::shared_ptr<platform::ui::Button> makeButton(const std::string& image,
                                                   void (RTCVideoCallView::*action)());
  std::shared_ptr<platform::ui::Label> makeCaption(const std::string& text);
  // Null when no delegate is set or it has gone. The returned pointer keeps the delegate alive
  // during the call.
  std::shared_ptr<RTCVideoCallViewDelegate> delegate() const { return delegate_.lock(); }

  std::shared_ptr<platform::ui::Label> muteCameraLabel_;
  std::shared_ptr<platform::ui::Button> muteCamera_;
  std::shared_ptr<platform::ui::Label> muteMicPhoneLabel_;
  std::shared_ptr<platform::ui::Button> muteMicPhone_;
  std::shared_ptr<platform::ui::Label> routChangeLabel_;
  std::shared_ptr<platform::ui::Button> routeChangeButton_;
  std::shared_ptr<platform::ui::Label> cameraSwitchLabel_;
  std::shared_ptr<platform::ui::Button> cameraSwitchButton_;
  std::shared_ptr<platform::ui::Label> hangupLabel_;
  std::shared_ptr<platform::ui::Button> hangupButton_;
  std::shared_ptr<platform::ui::Label> timeDisplayLabel_;
  std::shared_ptr<platform::ui::ImageView> personPhotoImgView_;
  bool isMuteMic_ = false;
  // Must start equal to the controller's own speaker flag, since a tap inverts both separately and
  // passes no value.
  bool isLoundSpeaker_ = false;
  bool isSwitchVoice_ = false;
  bool isSwitchCamear_ = false;
  bool isOpeningMonitor_ = false;
  // Gives the preview a square frame, 450 by 450 in the design, in place of 450 by 600, and is
  // also handed to the grid.
  bool isWatch_ = false;
  std::shared_ptr<platform::ui::Label> roomInfoLabel_;
  std::shared_ptr<platform::ui::Label> statusLabel_;
  std::weak_ptr<RTCVideoCallViewDelegate> delegate_;
  std::shared_ptr<RTCLocalVideoView> localVideoView_;
  std::string sdkVersion_;
  int64_t userId_ = 0;
  double localVideoViewW_ = 0;
  double localVideoViewH_ = 0;
  std::shared_ptr<RTCSiglePageCallView> grid_;
};
