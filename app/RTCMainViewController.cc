/*
 * Runs the first screen: loadView builds the form and fills it with the last entries, and
 * mainViewDidInputRoom checks a new input, stores it and presents the call screen. A failed check
 * shows an alert and leaves the form as it is. When the call screen reports that it has finished,
 * viewControllerDidFinish dismisses it.
 */
#include "app/RTCMainViewController.h"

#include <charconv>

#include "app/DemoConfig.h"
#include "app/DemoLog.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"

// A null storage is allowed here and is replaced by the standard user defaults in loadView.
RTCMainViewController::RTCMainViewController(platform::foundation::UserDefaults* storage,
                                             RTCRoomApiClient::Factory apiFactory)
    : storage_(storage), apiFactory_(std::move(apiFactory)) {}

RTCMainViewController::~RTCMainViewController() { DemoLog("RTCMainViewController dealloc"); }

void RTCMainViewController::viewDidLoad() {
  // Keeps the device from dimming and locking by itself.
  platform::ui::Application::shared().setIdleTimerDisabled(true);
  if (auto nav = navigationController()) {
    nav->setNavigationBarBackgroundColor(platform::ui::Color::systemBackground());
  }
}

void RTCMainViewController::loadView() {
  // Must come before any use of storage_. The input callback can rely on it too, since the view
  // that triggers it is created just below.
  if (!storage_) storage_ = &platform::foundation::UserDefaults::standardUserDefaults();
  mainView_ = RTCMainView::initWithFrame({});
  std::string uid = storage_->stringForKey(kRtcMirelRoomUserIdKey).value_or("");
  std::string room = storage_->stringForKey(kRtcMirelRoomNameKey).value_or("");
  // Stored values are used only as a pair; with one missing the form keeps its defaults.
  if (!uid.empty() && !room.empty()) mainView_->setParams(uid, room);
  // shared_from_this requires that the controller is already owned by a shared_ptr, so it can't
  // live on the stack.
  mainView_->setDelegate(std::static_pointer_cast<RTCMainViewController>(shared_from_this()));
  setView(mainView_);
}

// The digit loop comes first because from_chars would accept a minus sign. from_chars then catches
// overflow: 9223372036854775807 passes, one more fails.
bool RTCMainViewController::isValidUserId(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The checks run from the form to the configuration and stop at the first failure, so the user
// sees one alert at a time and nothing is stored for a rejected input.
void RTCMainViewController::mainViewDidInputRoom(RTCMainView&, const std::string& room,
                                                 const std::string& userId, bool isWatch) {
  if (room.empty()) {
    showAlertWithMessage("房间号不能为空!!!");
    return;
  }
  if (userId.empty()) {
    showAlertWithMessage("uid不能为空!!!");
    return;
  }
  // A user id that is not a number would log in as another user (its leading digits, or 0).
  if (!isValidUserId(userId)) {
    showAlertWithMessage("uid必须是数字!!!");
    return;
  }
  const auto& config = DemoConfig::shared();
  if (config.tokenStr.empty() || config.appId.empty()) {
    showAlertWithMessage("请检查 Appid & Token");
    return;
  }
  // The room is remembered as typed; only the name passed to the call is trimmed.
  storage_->setObject(userId, kRtcMirelRoomUserIdKey);
  storage_->setObject(room, kRtcMirelRoomNameKey);
  storage_->synchronize();
  // For " 654 " the first and last non-blank characters are at 1 and 3, so three characters
  // remain. The npos case is handled apart because substr would throw on it.
  size_t first = room.find_first_not_of(" \t");
  std::string trimmed =
      first == std::string::npos ? "" : room.substr(first, room.find_last_not_of(" \t") - first + 1);
  auto call = RTCVideoCallViewController::initForRoom(
      trimmed, userId, isWatch, std::static_pointer_cast<RTCMainViewController>(shared_from_this()),
      apiFactory_);
  call->setModalPresentationStyle(platform::ui::ModalPresentationStyle::kFullScreen);
  presentViewController(call, true);
}

void RTCMainViewController::viewControllerDidFinish(RTCVideoCallViewController& controller) {
  // A dismissal already under way must not be started a second time.
  if (controller.isBeingDismissed()) return;
  DemoLog("Dismissing VC");
  dismissViewControllerAnimated(true, [] {});
}

void RTCMainViewController::showAlertWithMessage(const std::string& message) {
  auto alert = platform::ui::AlertController::alertControllerWithTitle("", message);
  alert->addAction({"OK", platform::ui::AlertActionStyle::kDefault, nullptr});
  presentViewController(alert, true);
}

void RTCMainViewController::presentViewControllerAsModal(
    const std::shared_ptr<platform::ui::ViewController>& controller) {
  presentViewController(controller, true);
}
