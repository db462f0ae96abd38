/*
 * Drives the start screen the way a user does: fill in room and user id, press the start button,
 * then look at what the navigation controller presents. Refused input must give an alert and leave
 * both the facade and the stored defaults untouched. Accepted input must be saved, open the call
 * screen and reach the fake facade as a login. The call screen uses the process-wide
 * UserRemoteManager and the run loop, so the fixture drains and clears both after a test.
 */
#include "app/RTCMainViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "FakeRoomApi.h"
#include "app/UserRemoteManager.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"

namespace {

class RTCMainViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name in the path gives each test its own defaults file, and removing it drops
    // values left by an earlier run.
    path = ::testing::TempDir() + "/main_screen_defaults_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
    std::filesystem::remove(path);
    defaults = std::make_unique<platform::foundation::UserDefaults>(path);
  }
  void TearDown() override {
    // Release the screens first, then run the work they queued, then clear the shared user records
    // that this work may still touch. The main screen also holds a raw pointer to defaults, so it
    // has to go before that member does.
    nav.reset();
    main.reset();
    platform::dispatch::RunLoop::runPending();
    UserRemoteManager::instance()->remoteAllRemove();
  }
  void open() {
    main = std::make_shared<RTCMainViewController>(defaults.get(), FakeRoomApi::factoryFor(api));
    nav = platform::ui::NavigationController::initWithRootViewController(main);
    main->view();
  }
  void start(const std::string& room, const std::string& uid) {
    main->mainView()->roomText()->setRoomText(room);
    main->mainView()->userId()->setRoomText(uid);
    main->mainView()->startCallButton()->sendActionsForControlEvents(
        platform::ui::kControlEventTouchUpInside);
  }
  std::string alertMessage() const {
    // Gives "" both when nothing is presented and when the presented controller is not an alert,
    // so a match with a non-empty text also proves the alert.
    auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(nav->presentedViewController());
    return alert ? alert->message() : "";
  }

  std::string path;
  std::unique_ptr<platform::foundation::UserDefaults> defaults;
  std::shared_ptr<FakeRoomApi> api = std::make_shared<FakeRoomApi>();
  std::shared_ptr<RTCMainViewController> main;
  std::shared_ptr<platform::ui::NavigationController> nav;
};

TEST_F(RTCMainViewControllerTest, InputCheckRefusesEmptyAndNonNumericInput) {
  // The user id must consist of digits alone and fit its integer type: a sign, a leading space or
  // trailing letters are refused, and so is the last value, whose 20 digits exceed the 19 of the
  // largest int64_t.
  struct Case {
    std::string room, uid, alert;
  } cases[] = {
      {"654", "", "uid不能为空!!!"},
      {"", "12", "房间号不能为空!!!"},
      {"654", "12ab", "uid必须是数字!!!"},
      {"654", "abc", "uid必须是数字!!!"},
      {"654", "-5", "uid必须是数字!!!"},
      {"654", " 12", "uid必须是数字!!!"},
      {"654", "99999999999999999999", "uid必须是数字!!!"},
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    start(c.room, c.uid);
    EXPECT_EQ(alertMessage(), c.alert);
    // Take the alert down so that the next round reads its own alert and not this one.
    nav->dismissViewControllerAnimated(false);
  }
  EXPECT_EQ(api->calls.size(), 0u);  // no call screen was made
  EXPECT_FALSE(defaults->stringForKey(kRtcMirelRoomUserIdKey).has_value());
}

TEST_F(RTCMainViewControllerTest, FirstRunShowsTheDefaultRoomAndAnEmptyUserId) {
  // The saved values are used as a pair: with the room key absent, the stored 77 is ignored and
  // the defaults appear.
  defaults->setObject("77", kRtcMirelRoomUserIdKey);  // only one of the two keys
  open();
  EXPECT_EQ(main->mainView()->roomText()->roomText(), "654");
  EXPECT_EQ(main->mainView()->userId()->roomText(), "");
  EXPECT_EQ(main->mainView()->userId()->field()->placeholder(), "输入用户ID，同一房间ID须唯一");
}

TEST_F(RTCMainViewControllerTest, AcceptedStartSavesTheInputAndPresentsTheCallScreen) {
  open();
  // The blanks and the tab are trimmed for the login but kept in the saved text.
  start(" \tr1 ", "12");
  auto call = std::dynamic_pointer_cast<RTCVideoCallViewController>(nav->presentedViewController());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->modalPresentationStyle(), platform::ui::ModalPresentationStyle::kFullScreen);
  EXPECT_EQ(api->room, "r1");
  EXPECT_EQ(api->loginUser, 12);
  EXPECT_EQ(defaults->stringForKey(kRtcMirelRoomNameKey), " \tr1 ");  // saved as typed
  EXPECT_EQ(defaults->stringForKey(kRtcMirelRoomUserIdKey), "12");

  // The next run shows the saved values.
  auto next = std::make_shared<RTCMainViewController>(defaults.get(), FakeRoomApi::factoryFor(api));
  next->view();
  EXPECT_EQ(next->mainView()->roomText()->roomText(), " \tr1 ");
  EXPECT_EQ(next->mainView()->userId()->roomText(), "12");

  // Hang-up twice: the first screen dismisses once.
  call->videoCallView()->hangupButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_TRUE(call->isBeingDismissed());
  // A second hang-up while the dismissal is still pending; it logs out again but must not dismiss
  // again.
  call->hangup();
  platform::dispatch::RunLoop::runPending();
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  // The test still holds the call screen here, so the logout sent by its destructor is not part of
  // the count.
  int logouts = static_cast<int>(std::count(api->calls.begin(), api->calls.end(), "logout"));
  EXPECT_EQ(logouts, 2);
}

TEST_F(RTCMainViewControllerTest, RoomOfSpacesOnlyReachesTheCallScreenEmpty) {
  open();
  start("   ", "3");
  // Needed beside the room check, because the fake's room is also empty when no login took place.
  EXPECT_NE(std::dynamic_pointer_cast<RTCVideoCallViewController>(nav->presentedViewController()), nullptr);
  EXPECT_EQ(api->room, "");
}

TEST(RTCMainView, DeviceModelTable) {
  EXPECT_EQ(RTCMainView::deviceNameForMachine("iPhone11,6"), "iPhone XS Max");
  EXPECT_EQ(RTCMainView::deviceNameForMachine("iPhone3,3"), "iPhone 4");
  EXPECT_EQ(RTCMainView::deviceNameForMachine("x86_64"), std::nullopt);
  EXPECT_EQ(RTCMainView::initWithFrame({})->startCallButton()->cornerRadius(), 20);
}

}  // namespace
