#pragma once

#include <memory>
#include <string>

#include "app/RTCMainView.h"
#include "app/RTCVideoCallViewController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/view_controller.h"

inline constexpr const char* kRtcMirelRoomUserIdKey = "rtc_mirel_room_user_id";
inline constexpr const char* kRtcMirelRoomNameKey = "rtc_mirel_room_name";

// The first screen: checks the room name and user id, remembers them for the next run and
// presents the call screen; dismisses it when it has finished. Main thread.
class RTCMainViewController : public platform::ui::ViewController,
                              public RTCMainViewDelegate,
                              public RTCVideoCallViewControllerDelegate {
 public:
  // The store of the last room name and user id (the standard user defaults by default) and
  // how call screens reach the room service.
  explicit RTCMainViewController(
      platform::foundation::UserDefaults* storage = nullptr,
      RTCRoomApiClient::Factory apiFactory = RTCRoomApiClient::makeRoomApi);
  ~RTCMainViewController() override;

  void viewDidLoad() override;
  void loadView() override;
  void mainViewDidInputRoom(RTCMainView& view, const std::string& room, const std::string& userId,
                            bool isWatch) override;
  void viewControllerDidFinish(RTCVideoCallViewController& controller) override;
  void showAlertWithMessage(const std::string& message);
  void presentViewControllerAsModal(const std::shared_ptr<platform::ui::ViewController>& controller);

  // A user id the room service accepts: decimal digits only, within 64 bits.
  static bool isValidUserId(const std::string& text);

  const std::shared_ptr<RTCMainView>& mainView() const { return mainView_; }

 private:
  std::shared_ptr<RTCMainView> mainView_;
  platform::foundation::UserDefaults* storage_ = nullptr;
  RTCRoomApiClient::Factory apiFactory_;
};
