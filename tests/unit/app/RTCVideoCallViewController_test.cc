/*
 * Runs the call screen against the fake facade, from login to destruction. Input arrives on three
 * paths: button taps, application notifications, and room delegate callbacks that the tests call
 * directly on the controller. The results are read from the fake's record, the grid inside the
 * call view and the shared UserRemoteManager. Some work is queued to the main run loop, so those
 * tests run pending work before they compare.
 */
#include "app/RTCVideoCallViewController.h"

#include <gtest/gtest.h>

#include "FakeRoomApi.h"
#include "app/DemoConfig.h"
#include "app/UserRemoteManager.h"
#include "platform/dispatch/run_loop.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

namespace {

using platform::ui::kControlEventTouchUpInside;

// Counts how often the controller reports that it is done; the hang-up test expects exactly one
// report.
struct Finish : RTCVideoCallViewControllerDelegate {
  void viewControllerDidFinish(RTCVideoCallViewController&) override { ++count; }
  int count = 0;
};

class RTCVideoCallViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Screen::setMainBounds({0, 0, 414, 736});
    // The user records live in a process-wide manager, so leftovers from another test would show
    // up as extra remote users here.
    UserRemoteManager::instance()->remoteAllRemove();
  }
  void TearDown() override {
    // Destroying the controller can queue work, so the run loop is drained before the records are
    // cleared for the next test.
    controller.reset();
    platform::dispatch::RunLoop::runPending();
    UserRemoteManager::instance()->remoteAllRemove();
  }
  void open(const std::string& uid, bool watch) {
    controller = RTCVideoCallViewController::initForRoom("r1", uid, watch, finish,
                                                         FakeRoomApi::factoryFor(api));
    // Called for its effect: the tests expect the login to have happened once open() returns.
    controller->view();
  }
  void tap(const std::shared_ptr<platform::ui::Button>& b) { b->sendActionsForControlEvents(kControlEventTouchUpInside); }
  bool has(const std::string& call) const {
    return std::find(api->calls.begin(), api->calls.end(), call) != api->calls.end();
  }

  std::shared_ptr<FakeRoomApi> api = std::make_shared<FakeRoomApi>();
  std::shared_ptr<Finish> finish = std::make_shared<Finish>();
  std::shared_ptr<RTCVideoCallViewController> controller;
};

TEST_F(RTCVideoCallViewControllerTest, LoginWiresTheFacade) {
  open("12", false);
  EXPECT_EQ(api->appId, DemoConfig::shared().appId);
  EXPECT_EQ(api->token, DemoConfig::shared().tokenStr);
  // The factory received the controller itself as delegate, which is how room events reach it.
  EXPECT_EQ(api->delegate.lock(), controller);
  EXPECT_EQ(api->signalUrl, DemoConfig::shared().signalUrl());
  EXPECT_EQ(api->paramType, 1);
  ASSERT_NE(api->settings, nullptr);
  EXPECT_EQ(api->settings->videoEncodeParams.at("video").videoWidth, 360);  // the defaults
  EXPECT_EQ(api->localView, controller->videoCallView()->localVideoView());
  // Comparing the whole vector also fixes the order: server, settings, camera, speaker and local
  // display are in place before the login, and nothing else is called.
  EXPECT_EQ(api->calls, (std::vector<std::string>{"setSignalServerWithUrl", "setParamSettings",
                                                  "setCameraFace:1", "presetLoudSpeaker:1",
                                                  "setLocalDisplay", "login"}));
  EXPECT_EQ(api->loginUser, 12);
  EXPECT_EQ(controller->videoCallView()->roomInfoLabel()->text(), "房间号：r1");
  EXPECT_EQ(controller->videoCallView()->statusLabel()->text(), "Connecting...");
  EXPECT_TRUE(controller->videoCallView()->routeChangeButton()->selected());
  EXPECT_EQ(controller->localUserInfoView()->nameLabel()->text(), "12");
}

TEST_F(RTCVideoCallViewControllerTest, WatchScenarioChangesTheSettings) {
  // Same path as the ordinary call, but the watch flag replaces the settings: capture at 288 x
  // 352, encoding at 240 x 280, both at 6 frames per second.
  open("3", true);
  const auto& s = *api->settings;
  const auto& e = s.videoEncodeParams.at("video");
  // One entry means the watch settings add no second stream beside "video".
  EXPECT_EQ(s.videoEncodeParams.size(), 1u);
  EXPECT_EQ((std::tuple{s.videoCaptureParams.videoFps, s.videoCaptureParams.videoWidth, s.videoCaptureParams.videoHeight}),
            (std::tuple{6, 288, 352}));
  EXPECT_EQ((std::tuple{e.videoFps, e.videoWidth, e.videoHeight, e.videoBitrate, e.videoMinBitrate, e.gopSize}),
            (std::tuple{6, 240, 280, 500, 300, 0}));
  EXPECT_EQ(e.videoCodecType, 5);
  EXPECT_TRUE(s.isEnableFixedResolution);
  EXPECT_EQ(s.netEqMaxDelay, 400);
  EXPECT_EQ(s.audioCodecType, 5);
  EXPECT_EQ(s.signalChannelMode, 1);
  EXPECT_FALSE(s.isEnableFec);
}

TEST_F(RTCVideoCallViewControllerTest, UserIdTextBecomesItsLeadingInteger) {
  // The call screen does not refuse such text, unlike the start screen: parsing stops at the first
  // non-digit, so "12ab" logs in as 12 and "ab" as 0.
  open("12ab", false);
  EXPECT_EQ(api->loginUser, 12);
  controller.reset();
  // A fresh fake puts loginUser back to -1, so the 0 below must come from the second login and not
  // from the first one's 12.
  api = std::make_shared<FakeRoomApi>();
  open("ab", false);
  EXPECT_EQ(api->loginUser, 0);
}

TEST_F(RTCVideoCallViewControllerTest, StreamsFillTheGridUpToThreeRemotesAndPromoteOnLeave) {
  open("1", false);
  // Joining only creates the records. Displays are bound when a video stream starts, which is why
  // remoteDisplays is still empty after this loop.
  for (int64_t uid : {20, 21, 22, 23}) controller->onRemoteUserJoinRoom(uid, "u");
  controller->onVideoStreamChangedState(99, "x", "video", 1);          // no record: nothing bound
  controller->onVideoStreamChangedState(20, "u", "video_screen", 1);   // other target: nothing
  EXPECT_TRUE(api->remoteDisplays.empty());
  for (int64_t uid : {20, 21, 22, 23}) controller->onVideoStreamChangedState(uid, "u", "video", 1);
  // The fourth user is bound to a display as well, although the grid has no room to show it.
  ASSERT_EQ(api->remoteDisplays.size(), 4u);
  auto manager = UserRemoteManager::instance();
  EXPECT_EQ(api->remoteDisplays[0].first, manager->remoteUserQuery(20)->videoView);
  EXPECT_EQ(manager->remoteUserQuery(23)->videoView->userId(), 23);
  auto grid = controller->videoCallView()->siglePageCallView();
  EXPECT_EQ(grid->remoteUids(), (std::vector<std::string>{"20", "21", "22"}));
  EXPECT_EQ(grid->noShownVideoViews().size(), 1u);  // the fourth waits
  EXPECT_EQ(manager->remoteUserQuery(21)->userInfoView->nameLabel()->text(), "21");
  for (auto& [play, uid] : api->videoPlayStates) EXPECT_TRUE(play) << uid;
  // Playback is requested for shown users only, so 23 has no entry while it waits.
  EXPECT_EQ(std::count_if(api->videoPlayStates.begin(), api->videoPlayStates.end(),
                          [](auto& p) { return p.second == 23; }), 0);

  api->videoPlayStates.clear();
  // State 2 ends the stream, where state 1 started it. User 20 leaves the grid and 23 takes the
  // free place, but the record of 20 stays and is merely marked as not subscribed.
  controller->onVideoStreamChangedState(20, "u", "video", 2);
  EXPECT_FALSE(manager->remoteUserQuery(20)->isSubScribed);
  EXPECT_EQ(grid->remoteUids(), (std::vector<std::string>{"21", "22", "23"}));
  // The removed user is stopped first, then play is sent again for the three now shown, including
  // 21 and 22, which were already playing.
  EXPECT_EQ(api->videoPlayStates, (std::vector<std::pair<bool, int64_t>>{{false, 20}, {true, 21}, {true, 22}, {true, 23}}));
  // The promoted user was never recorded as added: its removal sends nothing for it.
  api->videoPlayStates.clear();
  controller->onVideoStreamChangedState(23, "u", "video", 2);
  for (auto& [play, uid] : api->videoPlayStates) EXPECT_NE(uid, 23);
}

TEST_F(RTCVideoCallViewControllerTest, ButtonsMapToFacadeCalls) {
  open("1", false);
  auto view = controller->videoCallView();
  // Drops the login sequence so that the comparison below holds just the taps.
  api->calls.clear();
  tap(view->muteMicPhone());
  EXPECT_EQ(view->muteMicPhone()->currentImage()->name(), "mute_mic_two_y.png");
  tap(view->muteMicPhone());
  EXPECT_EQ(view->muteMicPhone()->currentImage()->name(), "mute_mic_two_n.png");
  tap(view->muteCamera());
  EXPECT_EQ(view->muteCamera()->currentImage()->name(), "switch_voice_y.png");
  tap(view->muteCamera());
  tap(view->routeChangeButton());
  tap(view->cameraSwitchButton());
  // The two mute calls take opposite flags: the first tap on the microphone sends 1 to mute it,
  // while the first tap on the camera sends 0 to turn it off.
  EXPECT_EQ(api->calls, (std::vector<std::string>{"muteMicphone:1", "muteMicphone:0", "muteCamera:0",
                                                  "muteCamera:1", "switchLoundSpeaker", "switchCamera"}));
  // The speaker button starts selected, as the login test shows, so a single tap clears it.
  EXPECT_FALSE(view->routeChangeButton()->selected());
  EXPECT_FALSE(controller->isSwitchSpeaker());

  api->calls.clear();
  tap(view->hangupButton());
  // Publishing stops before the logout, and the delegate is told once.
  EXPECT_EQ(api->calls, (std::vector<std::string>{"stopPublishStreaming:1", "logout"}));
  EXPECT_EQ(finish->count, 1);
}

TEST_F(RTCVideoCallViewControllerTest, LeavingTheApplicationMutesAndComingBackRestores) {
  open("1", false);
  api->calls.clear();
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  center.postNotificationName(platform::ui::kApplicationWillResignActiveNotification);
  // The handlers' work is queued, so it is run after each notification; otherwise the calls for
  // leaving would not be made before the return is posted.
  platform::dispatch::RunLoop::runPending();
  center.postNotificationName(platform::ui::kApplicationDidBecomeActiveNotification);
  platform::dispatch::RunLoop::runPending();
  EXPECT_EQ(api->calls, (std::vector<std::string>{"enableLocalAudio:0", "muteMicphone:1",
                                                  "enableLocalAudio:1", "muteMicphone:0"}));
}

TEST_F(RTCVideoCallViewControllerTest, ConnectionStateUpdatesTheStatusOnTheMainQueue) {
  open("1", false);
  // State 3 stands after 1 and after 4 to show that a connection clears the text of an earlier
  // state, and 1 comes first because the label already reads "Connecting...".
  struct Case { int64_t state; std::string text; } cases[] = {{1, "Failed..."}, {3, ""}, {2, "Connecting..."}, {4, "Reconnecting..."}, {3, ""}};
  for (const auto& c : cases) {
    controller->onConnectionStateChanged(c.state, 0);
    platform::dispatch::RunLoop::runPending();
    EXPECT_EQ(controller->videoCallView()->statusLabel()->text(), c.text) << c.state;
  }
}

TEST_F(RTCVideoCallViewControllerTest, ErrorShowsAnAlertAndDestructionLogsOutAndClearsUsers) {
  open("1", false);
  // Gives the manager a record, without which the final check for an empty list would prove
  // nothing.
  controller->onRemoteUserJoinRoom(5, "u");
  controller->onError(501, "bad arguments", Json::Value());
  auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(controller->presentedViewController());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "bad arguments");
  api->calls.clear();
  // No hang-up came first, so the destructor does the logout itself. The records are checked after
  // the run loop has been drained.
  controller.reset();
  platform::dispatch::RunLoop::runPending();
  EXPECT_EQ(api->calls, std::vector<std::string>{"logout"});
  EXPECT_TRUE(UserRemoteManager::instance()->remoteAllUsers().empty());
}

}  // namespace
