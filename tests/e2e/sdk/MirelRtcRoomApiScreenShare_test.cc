// Screen share through roomd: a facade shares an Xvfb screen on which the test draws a white
// square that moves; a second facade in the room draws the shared screen and finds the square
// where it was drawn. Start and stop results reach the application; without the plug-in the start
// fails and nothing is published.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_hardware.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/ui/display_link.h"
#include "platform/ui/view.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiSession.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "sdk/capture/RTCScreenAppCapturerX11.h"
#include "e2e/sdk/XvfbScreen.h"
#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

// With these sizes the square's centre lies at about 0.16, 0.5 and 0.84 of the width for x = 20,
// 130 and 240, far enough apart that one position can't pass for another within the tolerance of
// SeesSquareAt.
constexpr int kScreenWidth = 320, kScreenHeight = 240, kSquare = 60;

// Horizontal centre of the bright pixels as a fraction of the width; nothing when none are bright.
std::optional<double> BrightCentre(const RtcVideoFrame& frame) {
  auto buffer = frame.pixelBuffer();
  if (!buffer) return std::nullopt;
  double sum = 0;
  int64_t count = 0;
  for (int y = 0; y < buffer->height(); ++y) {
    // Rows are stepped by the stride, not the width, since a plane may pad its rows.
    const uint8_t* row = buffer->planeData(0) + size_t(y) * buffer->planeStride(0);
    for (int x = 0; x < buffer->width(); ++x) {
      // A threshold instead of an exact white, because the frame has been through lossy video
      // coding on its way here.
      if (row[x] > 160) {
        sum += x;
        ++count;
      }
    }
  }
  // A few stray bright pixels don't count as a square: at full size it covers 60 x 60 = 3600. This
  // also keeps the division below away from a zero count.
  if (count < 50) return std::nullopt;
  // The half moves from pixel index to pixel centre. A square at x = 20 covers columns 20 to 79,
  // whose mean is 49.5; (49.5 + 0.5) / 320 = 0.15625, exactly what SeesSquareAt computes for 20.
  return (sum / count + 0.5) / buffer->width();
}

// A member's view of the room; main thread.
class Member : public MirelRtcRoomDelegate,
               public RTCRemoteVideoRenderDelegate,
               public std::enable_shared_from_this<Member> {
 public:
  // Set by Join after construction, because the facade needs this object as its delegate first. It
  // must be set before the login, as onRemoteUserJoinRoom uses it without a check.
  std::shared_ptr<MirelRtcRoomApi> api;
  // One line of text per callback in order of arrival, kept for the whole test. The tests match
  // these strings exactly or by prefix, so a change of wording here breaks them.
  std::vector<std::string> events;
  std::shared_ptr<RTCRemoteVideoView> screenView;
  int frames = 0;
  // Belongs to the latest frame alone: a frame without a visible square empties it again.
  std::optional<double> centre;

  void onLoginSuccess(int64_t, int64_t uid, int32_t) override { events.push_back("login " + std::to_string(uid)); }
  void onError(int64_t code, const std::string& msg, const Json::Value&) override {
    events.push_back("error " + std::to_string(code) + " " + msg);
  }
  void onShareScreenStartComplete(int32_t code) override { events.push_back("shareStart " + std::to_string(code)); }
  void onShareScreenStopped(int32_t code) override { events.push_back("shareStopped " + std::to_string(code)); }
  // The view is bound to the screen target as soon as the other user appears, before any sharing,
  // so a later share has somewhere to draw. A further join would replace the view with one for the
  // newer user.
  void onRemoteUserJoinRoom(int64_t uid, const std::string&) override {
    events.push_back("joined " + std::to_string(uid));
    screenView = RTCRemoteVideoView::initWithDelegate({});
    screenView->videoView()->setFrame({0, 0, kScreenWidth, kScreenHeight});
    // weak_from_this needs the member to be owned by a shared_ptr, which Join provides.
    screenView->setRenderDelegate(weak_from_this());
    api->setRemoteDisplay(screenView, uid, "video_screen");
  }
  void onVideoStreamChangedState(int64_t uid, const std::string&, const std::string& desc, int64_t state) override {
    events.push_back("stream " + std::to_string(uid) + " " + desc + " " + std::to_string(state));
  }
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView&, const std::shared_ptr<RtcVideoFrame>& frame) override {
    ++frames;
    centre = BrightCentre(*frame);
  }
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  // Matches by prefix: "shareStart" counts results with any code, "shareStart 0" the successful
  // ones.
  int count(const std::string& prefix) const {
    return int(std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

class MirelRtcRoomApiScreenShareTest : public ::testing::Test {
 protected:
  // A missing binary skips the test, while a program that is there but doesn't start fails it.
  // GoogleTest calls TearDown in both cases, so TearDown must cope with a fixture that is half set
  // up.
  void SetUp() override {
    const std::string binary = MRTC_BINARY_DIR "/server/roomd";
    if (!std::filesystem::exists(binary)) GTEST_SKIP() << "roomd not built";
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
    // With -displayfd 1 Xvfb picks a free display itself and writes its number to standard output,
    // so parallel runs don't collide. A line "7" becomes the display ":7".
    xvfb_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
        "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp"});
    auto number = xvfb_->ReadLine();
    ASSERT_TRUE(number) << "Xvfb did not start";
    display_ = ":" + *number;
    ASSERT_TRUE(screen_.open(display_));
    screen_.drawSquare(20, kSquare);
    RTCScreenAppCapturerX11::setDisplayName(display_);
    RTCScreenAppCapturerX11::registerPlugin();

    // Port 0 lets the system choose; the port in use is read back from the line that starts with
    // "PORT ".
    server_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{binary, "--listen", "127.0.0.1", "--port", "0"});
    auto port = server_->WaitFor("PORT ");
    ASSERT_TRUE(port);
    port_ = std::stoi(*port);
    endpoint_ = std::make_shared<platform::media::VirtualAudioEndpoint>(platform::media::VirtualAudioEndpoint::Options{});
    platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint_));
    RTCVideoViewLocalMedia::installIfNone();
    Tick(ticking_);
  }
  // Fires the display link and queues itself again 20 ms later, about 50 times a second while the
  // main loop is pumped. The flag is captured as a shared_ptr, so a call still queued after the
  // fixture is gone reads valid memory and ends the chain.
  static void Tick(std::shared_ptr<bool> on) {
    if (!*on) return;
    platform::ui::DisplayLink::shared().fire();
    platform::dispatch::DispatchQueue::Main()->AsyncAfter(20ms, [on] { Tick(on); });
  }
  void TearDown() override {
    // Members are logged out first and the loop is pumped before they are dropped, so that work
    // queued by the logout can run while the facades and roomd still exist.
    for (auto& m : members_) {
      if (m->api) m->api->logoutRtcRoom();
    }
    // The condition is never true, so this pumps for the full 300 ms.
    RunLoop::runUntil([] { return false; }, 300ms);
    members_.clear();
    *ticking_ = false;
    // The plug-in, the display name and the audio factory are set through static or free functions
    // and outlive the fixture, so they are put back for the next test.
    RTCScreenAppCapturerX11::unregisterPlugin();
    RTCScreenAppCapturerX11::setDisplayName("");
    platform::media::SetAudioHardwareFactory(nullptr);
    if (server_) server_->Kill();
  }

  // Publishes nothing by itself; the screen share is asked for by the test.
  std::shared_ptr<Member> Join(int64_t uid) {
    auto m = std::make_shared<Member>();
    m->api = MirelRtcRoomApi::initSDKWithAppID("app-e2e", std::string("e2e-token"), m);
    auto settings = std::make_shared<RtcParameterSettings>();
    // Without this the login could bring up other media, and the checks on published tracks would
    // no longer speak for the screen share alone.
    settings->isAutoPublish = false;
    RtcVideoEncodeParams screen;
    screen.videoWidth = kScreenWidth;
    screen.videoHeight = kScreenHeight;
    screen.videoFps = 15;
    screen.videoBitrate = 600;
    screen.videoMinBitrate = 100;
    // The key is the media target name, the same one the viewer passes to setRemoteDisplay and the
    // tests pass to hasTrackForMediaTarget.
    settings->videoEncodeParams["video_screen"] = screen;
    m->api->setParamSettings(settings, 1);
    m->api->enableStatsToServer(false, "online");
    m->api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(port_) + "/janus");
    // This begins the login; the outcome arrives later as a "login" or "error" event, so callers
    // must Pump for it. EXPECT is used because ASSERT can't return from a function that yields a
    // value.
    EXPECT_TRUE(m->api->loginRtcRoomWithRoomName("screen-room", uid, "user" + std::to_string(uid)));
    members_.push_back(m);
    return m;
  }
  // Runs the main loop while waiting, which is what lets delegate callbacks and ticks happen at
  // all. False means the time ran out.
  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return RunLoop::runUntil(done, timeout);
  }
  // The viewer finds the square centred at x (screen pixels).
  static bool SeesSquareAt(const Member& viewer, int x) {
    // For x = 240 this is (240 + 30) / 320 = 0.84375. The tolerance of 0.06 is about 19 of the 320
    // pixels, leaving room for blurred edges.
    const double want = (x + kSquare / 2.0) / kScreenWidth;
    return viewer.centre && std::abs(*viewer.centre - want) < 0.06;
  }

  // Members are destroyed in reverse order, so xvfb_ has to stay declared before screen_: Xlib by
  // default ends the process when it finds its connection broken.
  std::unique_ptr<testing_support::ChildProcess> xvfb_, server_;
  XvfbScreen screen_;  // closed before the server goes
  std::string display_;
  std::shared_ptr<platform::media::VirtualAudioEndpoint> endpoint_;
  std::shared_ptr<bool> ticking_ = std::make_shared<bool>(true);
  int port_ = 0;
  std::vector<std::shared_ptr<Member>> members_;
};

TEST_F(MirelRtcRoomApiScreenShareTest, SharedScreenIsDrawnByTheOtherMemberAsItMoves) {
  auto alice = Join(1001);
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << testing::PrintToString(alice->events);
  auto bob = Join(1002);
  // Waiting for "joined 1001" also guarantees that bob's view is bound, since both happen in one
  // callback.
  ASSERT_TRUE(Pump([&] { return bob->saw("login 1002") && bob->saw("joined 1001"); }))
      << testing::PrintToString(bob->events);

  alice->api->startShareAppScreen();
  ASSERT_TRUE(Pump([&] { return alice->count("shareStart") > 0; })) << testing::PrintToString(alice->events);
  EXPECT_EQ(alice->events.back(), "shareStart 0");
  ASSERT_TRUE(Pump([&] { return SeesSquareAt(*bob, 20); }))
      << bob->frames << " " << bob->centre.value_or(-1) << testing::PrintToString(bob->events);
  screen_.drawSquare(240, kSquare);
  ASSERT_TRUE(Pump([&] { return SeesSquareAt(*bob, 240); })) << bob->centre.value_or(-1);
  screen_.drawSquare(130, kSquare);
  ASSERT_TRUE(Pump([&] { return SeesSquareAt(*bob, 130); })) << bob->centre.value_or(-1);

  alice->api->stopShareScreen();
  ASSERT_TRUE(Pump([&] { return alice->saw("shareStopped 0"); })) << testing::PrintToString(alice->events);
  EXPECT_FALSE(alice->api->core()->rtcClient()->hasTrackForMediaTarget("video_screen"));

  // A second share: the screen is drawn again.
  const int before = bob->frames;
  // Bob's last centre is still that of x = 130, so finding the square at 20 requires a picture
  // from the second share.
  screen_.drawSquare(20, kSquare);
  alice->api->startShareAppScreen();
  // Events pile up over the test, so the second success is a count of two.
  ASSERT_TRUE(Pump([&] { return alice->count("shareStart 0") == 2; })) << testing::PrintToString(alice->events);
  ASSERT_TRUE(Pump([&] { return bob->frames > before && SeesSquareAt(*bob, 20); }))
      << bob->frames << " " << bob->centre.value_or(-1);
  EXPECT_EQ(alice->count("error"), 0) << testing::PrintToString(alice->events);
  EXPECT_EQ(bob->count("error"), 0) << testing::PrintToString(bob->events);
}

// SetUp has registered the plug-in, so it is taken away before the facade is asked to share.
TEST_F(MirelRtcRoomApiScreenShareTest, WithoutThePluginTheStartFailsAndNothingIsPublished) {
  RTCScreenAppCapturerX11::unregisterPlugin();
  auto alice = Join(1001);
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << testing::PrintToString(alice->events);
  alice->api->startShareAppScreen();
  ASSERT_TRUE(Pump([&] { return alice->count("shareStart") > 0; }));
  EXPECT_EQ(alice->events.back(), "shareStart " + std::to_string(kShareScreenNoCapturer));
  auto session = alice->api->core()->rtcClient();
  EXPECT_FALSE(session->hasTrackForMediaTarget("audio_screen"));
  EXPECT_FALSE(session->hasTrackForMediaTarget("video_screen"));
  alice->api->stopShareScreen();  // nothing to stop
  EXPECT_EQ(alice->count("shareStopped"), 0);
}

TEST_F(MirelRtcRoomApiScreenShareTest, AScreenThatCannotBeOpenedFailsTheStartWithTheCapturersCode) {
  RTCScreenAppCapturerX11::setDisplayName(":4095");  // no server there
  auto alice = Join(1001);
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << testing::PrintToString(alice->events);
  alice->api->startShareAppScreen();
  ASSERT_TRUE(Pump([&] { return alice->count("shareStart") > 0; }));
  EXPECT_EQ(alice->events.back(), "shareStart " + std::to_string(RTCScreenAppCapturerX11::kErrorNoDisplay));
  // The screen targets are unpublished again and a new start is possible.
  ASSERT_TRUE(Pump([&] { return !alice->api->core()->rtcClient()->hasTrackForMediaTarget("video_screen"); }));
  // The same facade then shares the real screen, which shows that the failed start left no state
  // blocking a new one.
  RTCScreenAppCapturerX11::setDisplayName(display_);
  alice->api->startShareAppScreen();
  ASSERT_TRUE(Pump([&] { return alice->saw("shareStart 0"); })) << testing::PrintToString(alice->events);
}

}  // namespace
