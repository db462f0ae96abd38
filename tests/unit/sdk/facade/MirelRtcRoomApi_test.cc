// The room facade with a fake session and fake local media, the application delegate recording
// every callback. The network monitor lives in a namespace of its own, so "reachable" is a real
// route over a veth link there.
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"
#include "tests/unit/sdk/facade/facade_fakes.h"
#include "tests/unit/sdk/facade/netns_thread.h"

namespace {

using namespace facade_test;
using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

// Gives each test a facade built on fakes. The session, the local media and the delegate share one
// log, so a test can check the order of calls across all three. Replaced sessions stay in
// sessions_, which lets a test count logins and look at a session after it was released.
class MirelRtcRoomApiTest : public testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_shared<std::vector<std::string>>();
    // Makers are static, so they are set before the facade is created. They capture the fixture,
    // which is why TearDown clears them.
    MirelRtcRoomApiSession::setMaker([this](const MirelRtcRoomApiSession::Params& params) {
      auto session = std::make_shared<FakeSession>(log_, params);
      sessions_.push_back(session);
      return session;
    });
    MirelRtcRoomApiLocalMedia::setMaker([this] {
      media_ = std::make_shared<FakeLocalMedia>(log_);
      return media_;
    });
    delegate_ = std::make_shared<RecordingDelegate>(log_);
    api_ = MirelRtcRoomApi::initSDKWithAppID("app", std::nullopt, delegate_);
    core_ = api_->core();
  }
  void TearDown() override {
    // The facade goes first, while the simulated clock and the makers are still in place for
    // whatever its destruction does.
    api_.reset();
    scopedClock_.reset();
    MirelRtcRoomApiSession::setMaker(nullptr);
    MirelRtcRoomApiLocalMedia::setMaker(nullptr);
  }

  // A monitor in its own namespace, reachable or not; the facade takes it over.
  void UseNetwork(bool reachable) {
    if (!ns_) ns_ = std::make_unique<NetnsThread>();
    // A failed ASSERT returns from this helper only, not from the test that called it. Unlike the
    // reachability tests, a missing namespace is a failure here and not a skip.
    ASSERT_TRUE(ns_->ok());
    // The route is laid before the monitor exists, so the monitor finds it from the start.
    if (reachable) SetRoute(true);
    monitor_ = ns_->Run([] { return MRTCReachability::reachabilityWithHostName("rtc.example.net"); });
    ASSERT_TRUE(monitor_);
    // The notifier is not started here. Unless a test starts it, the facade gets no reports and
    // knows the network only by asking the monitor.
    core_->setReachabilityMonitor(monitor_);
  }
  void SetRoute(bool up) {
    if (up) {
      ns_->Ip("link add v0 type veth peer name v0p");
      ns_->Ip("addr add 10.79.0.2/24 dev v0");
      ns_->Ip("link set v0p up");
      ns_->Ip("link set v0 up");
      ns_->Ip("route add default via 10.79.0.1 dev v0");
    } else {
      ns_->Ip("link del v0");
    }
  }
  void EnableAutoReconnect() {
    // A settings object with its defaults is enough to turn automatic reconnection on; without one
    // it stays off.
    auto settings = std::make_shared<RtcParameterSettings>();
    api_->setParamSettings(settings, 1);
  }
  // On a simulated clock (clock_), with automatic reconnection and a monitor of a network with or
  // without a route, logged in.
  void LoggedInWithReconnection(bool reachable) {
    // The clock is replaced before anything is scheduled, so that reconnection delays run on
    // simulated time.
    clock_ = std::make_shared<platform::dispatch::SimulatedClock>();
    scopedClock_ = std::make_unique<platform::dispatch::ScopedClock>(clock_);
    UseNetwork(reachable);
    EnableAutoReconnect();
    ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  }
  // The newest session, so the same expression means another object after a reconnection. At least
  // one session must have been made.
  FakeSession& session() { return *sessions_.back(); }
  std::vector<std::string> Connection() const { return delegate_->Only("connection"); }

  Log log_;
  std::vector<std::shared_ptr<FakeSession>> sessions_;
  std::shared_ptr<FakeLocalMedia> media_;
  std::shared_ptr<RecordingDelegate> delegate_;
  std::shared_ptr<MirelRtcRoomApi> api_;
  std::shared_ptr<MirelRtcRoomApiCore> core_;
  std::unique_ptr<NetnsThread> ns_;
  std::shared_ptr<platform::dispatch::SimulatedClock> clock_;
  std::unique_ptr<platform::dispatch::ScopedClock> scopedClock_;
  // Declared after ns_, so the fixture lets go of the monitor before the namespace thread is
  // destroyed.
  std::shared_ptr<MRTCReachability> monitor_;
};

// A room name may be neither empty nor "0", and a user id must be positive. Each refusal reports
// one error 501 and stops before a session is made.
TEST_F(MirelRtcRoomApiTest, LoginArgumentsAreChecked) {
  struct Case {
    std::string room;
    int64_t uid;
  } cases[] = {{"", 1}, {"0", 1}, {"room", 0}, {"room", -3}};
  for (const auto& c : cases) {
    EXPECT_FALSE(api_->loginRtcRoomWithRoomName(c.room, c.uid, "me"));
  }
  EXPECT_EQ(delegate_->Only("error").size(), 4u);
  EXPECT_EQ(delegate_->Only("error")[0], "error 501 login params error");
  auto settings = std::make_shared<RtcParameterSettings>();
  // Mode 2 alone is refused even with a valid room and user id. The pruned login test sets
  // enablePruneSignal as well and gets through.
  settings->signalChannelMode = 2;
  api_->setParamSettings(settings, 1);
  EXPECT_FALSE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  EXPECT_EQ(delegate_->Only("error").back(), "error 501 login params error, mrtc_v2 use udp mode");
  EXPECT_TRUE(sessions_.empty());
}

TEST_F(MirelRtcRoomApiTest, LoginRunsInOrderAndReportsSuccess) {
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  // The order is part of the contract: state 2 is reported before the audio session is configured,
  // and the room connection starts before the peer connection factory is created. State 3 follows
  // only when the session reports didLogin.
  std::vector<std::string> expected = {
      "media down 0", "media up 0", "connection 2 0", "media configAudioSessionNotification",
      "media configAudioSession 0 48000", "connectToRoom N", "createPeerConnectionFactory",
      "getStats"};
  EXPECT_EQ(*log_, expected);
  session().events()->didLogin(1234);
  EXPECT_EQ(delegate_->Only("loginSuccess"), std::vector<std::string>{"loginSuccess 1234 5"});
  EXPECT_EQ(Connection().back(), "connection 3 0");

  // A second login after logout configures the audio session no more.
  api_->logoutRtcRoom();
  log_->clear();
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  EXPECT_EQ(delegate_->Only("media configAudioSession").size(), 0u);
  // A logged-out session is not used again; the second login makes a new one.
  EXPECT_EQ(sessions_.size(), 2u);
}

TEST_F(MirelRtcRoomApiTest, PrunedUdpLoginIsCompulsiveAndPrepares) {
  UseNetwork(false);
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->signalChannelMode = 2;
  settings->enablePruneSignal = true;
  api_->setParamSettings(settings, 1);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  // Positions are counted from the end of the log. In a plain login connectToRoom is third from
  // last; preparing the peer connection adds one entry after it, which moves it to fourth from
  // last.
  EXPECT_EQ(log_->at(log_->size() - 4), "connectToRoom Y");
  EXPECT_EQ(log_->at(log_->size() - 2), "preparePeerConnection");
}

TEST_F(MirelRtcRoomApiTest, AudioProfilesAndParamTypes) {
  auto clientData = core_->clientData();
  EXPECT_EQ(api_->setAudioProfile(4, 0), 0);
  EXPECT_EQ(clientData->audioSampleRate, 48000);
  EXPECT_EQ(clientData->audioBitrate, 96);
  EXPECT_EQ(clientData->audioChannelTransport, 1);
  EXPECT_EQ(api_->setAudioProfile(7, 2), 0);  // unknown profile: only the scenario applies
  // The bitrate of 96 is left over from profile 4, while scenario 2 turns recording off and stereo
  // playout on.
  EXPECT_EQ(clientData->audioBitrate, 96);
  EXPECT_FALSE(clientData->enableRecord);
  EXPECT_TRUE(clientData->enablePlayStereo);
  // Type 0 does not store the object, so the getter still gives null. Type 1, used below, keeps
  // it.
  api_->setParamSettings(std::make_shared<RtcParameterSettings>(), 0);
  EXPECT_EQ(api_->getParamSettings(), nullptr);
  auto kept = std::make_shared<RtcParameterSettings>();
  api_->setParamSettings(kept, 1);
  // Once settings are kept, a later profile call writes into that same object, so the caller's own
  // copy of the pointer sees the change.
  api_->setAudioProfile(2, 3);
  EXPECT_EQ(kept->audioProfileType, 2);
  EXPECT_EQ(kept->audioScenario, 3);
  api_->setRemoteMediainfo("");
  EXPECT_EQ(api_->getRemoteMediainfo(), "");
}

// --- reconnection ---

TEST_F(MirelRtcRoomApiTest, SignallingLossReconnectsCompulsivelyAfterTheDelay) {
  LoggedInWithReconnection(true);
  session().events()->didChangeSignalChannelState(104);
  // A media failure within the delay: the attempt is already scheduled, the request is dropped.
  EXPECT_TRUE(session().events()->reConnect(4));
  // The second number names the cause. The entries carry only 5, from the signalling loss; cause 4
  // from the dropped request does not appear.
  EXPECT_EQ(Connection(), (std::vector<std::string>{"connection 2 0", "connection 1 5", "connection 4 5"}));
  log_->clear();
  clock_->AdvanceBy(800ms);
  // Advancing the clock only makes the attempt due; the run loop has to be pumped for it to run
  // and make the second session.
  ASSERT_TRUE(RunLoop::runUntil([&] { return sessions_.size() == 2; }, 5s));
  EXPECT_EQ(log_->front(), "media stopCamera");
  EXPECT_NE(std::find(log_->begin(), log_->end(), "releaseClient"), log_->end());
  EXPECT_NE(std::find(log_->begin(), log_->end(), "connectToRoom Y"), log_->end());
  EXPECT_EQ(Connection(), std::vector<std::string>{"connection 2 0"});
  // The status must be back at idle after the attempt, or the next loss would be dropped as
  // already scheduled.
  EXPECT_EQ(core_->apiData()->reStatus(), kRtcReconnectIdle);
}

// Attempts in a row back off from 0.8 s to a cap; the 32nd request in a row is refused with 506, and
// a successful login starts the count again.
TEST_F(MirelRtcRoomApiTest, AttemptsBackOffRunOutAfterThirtyInARowAndALoginResetsThem) {
  LoggedInWithReconnection(true);
  // The delay doubles with each attempt, 800, 1600, 3200 and 6400 ms, and stays at 6400 from the
  // fourth on.
  EXPECT_EQ(MirelRtcRoomApiCore::reconnectDelay(1), 800ms);
  EXPECT_EQ(MirelRtcRoomApiCore::reconnectDelay(2), 1600ms);
  EXPECT_EQ(MirelRtcRoomApiCore::reconnectDelay(3), 3200ms);
  EXPECT_EQ(MirelRtcRoomApiCore::reconnectDelay(4), 6400ms);
  EXPECT_EQ(MirelRtcRoomApiCore::reconnectDelay(31), 6400ms);
  // Each round stops 1 ms short of the delay to show that nothing runs early, then adds the last
  // millisecond. Every attempt makes one session, so the count grows from 1 to 32 over the 31
  // rounds.
  for (int i = 0; i < 31; ++i) {
    ASSERT_TRUE(session().events()->reConnect(2));
    const auto delay = MirelRtcRoomApiCore::reconnectDelay(i + 1);
    clock_->AdvanceBy(delay - 1ms);
    RunLoop::runPending();
    ASSERT_EQ(sessions_.size(), static_cast<size_t>(i + 1)) << "attempt " << i + 1 << " came early";
    clock_->AdvanceBy(1ms);
    ASSERT_TRUE(RunLoop::runUntil([&] { return sessions_.size() == static_cast<size_t>(i + 2); }, 5s)) << i;
  }
  EXPECT_EQ(delegate_->Only("connection 4").size(), 31u);
  // The limit is crossed, not just reached: the 31st request still passed with 30 attempts behind
  // it, and this one is refused because 31 is above the maximum of 30.
  EXPECT_FALSE(session().events()->reConnect(2));
  EXPECT_EQ(delegate_->lastErrorInfo["cout"].asInt(), 31);
  EXPECT_EQ(delegate_->lastErrorInfo["max"].asInt(), 30);
  EXPECT_EQ(delegate_->Only("error 506").size(), 1u);

  // The 32nd session logs in after all: losses are reconnected again, from the shortest delay.
  session().events()->didLogin(1);
  ASSERT_TRUE(session().events()->reConnect(2));
  // The shortest delay is enough again, which proves the reset; with the old count the request
  // would have been refused.
  clock_->AdvanceBy(800ms);
  ASSERT_TRUE(RunLoop::runUntil([&] { return sessions_.size() == 33; }, 5s));
  EXPECT_EQ(delegate_->Only("error 506").size(), 1u);
}

// After a logout and a new login the facade reconnects again; an attempt scheduled before the
// logout is skipped.
TEST_F(MirelRtcRoomApiTest, ReconnectionWorksAgainAfterLogoutAndLoginAndSkipsStaleAttempts) {
  LoggedInWithReconnection(true);
  session().events()->didChangeSignalChannelState(104);  // scheduled for 0.8 s
  api_->logoutRtcRoom();
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  ASSERT_EQ(sessions_.size(), 2u);
  clock_->AdvanceBy(800ms);
  // A skipped attempt leaves no sign to wait for, so the loop runs for 100 ms with a predicate
  // that never holds. A third session would mean that the old attempt had run.
  RunLoop::runUntil([] { return false; }, 100ms);
  EXPECT_EQ(sessions_.size(), 2u) << "the stale attempt ran";
  // This loss is accepted only because the earlier pending state did not survive into the new
  // login; otherwise it would be dropped like a second request within the delay.
  session().events()->didChangeSignalChannelState(104);
  EXPECT_EQ(Connection().back(), "connection 4 5");
  clock_->AdvanceBy(800ms);
  ASSERT_TRUE(RunLoop::runUntil([&] { return sessions_.size() == 3; }, 5s));
  EXPECT_EQ(core_->apiData()->reStatus(), kRtcReconnectIdle);
}

// A login over a live session releases it first; so does the destruction of a logged-in facade.
TEST_F(MirelRtcRoomApiTest, ASecondLoginAndTheDestructionReleaseTheLiveSession) {
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  log_->clear();
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 6, "me"));
  ASSERT_EQ(sessions_.size(), 2u);
  // Index of the first matching entry, or the size of the log if there is none. A missing entry on
  // the left side of a comparison therefore fails it.
  auto at = [&](const std::string& entry) { return std::find(log_->begin(), log_->end(), entry) - log_->begin(); };
  EXPECT_LT(at("media stopCamera"), at("releaseClient"));
  EXPECT_LT(at("releaseClient"), at("connectToRoom N"));
  EXPECT_EQ(sessions_[0]->events(), nullptr);  // the first one reports no more
  log_->clear();
  // The fixture's core_ still holds the core, so the release has to come from the destruction of
  // the facade itself and not from the last reference to the core.
  api_.reset();
  EXPECT_NE(std::find(log_->begin(), log_->end(), "releaseClient"), log_->end());
  EXPECT_EQ(sessions_[1]->events(), nullptr);
}

// A preview's session is released by the login that follows; the camera keeps running until the
// login's own capturer takes over.
TEST_F(MirelRtcRoomApiTest, APreviewSessionIsReleasedByTheLogin) {
  UseNetwork(false);
  api_->startPreview();
  ASSERT_EQ(sessions_.size(), 1u);
  log_->clear();
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  // After a login the release would begin with "media stopCamera", as in the test above; for a
  // preview it begins with the client.
  EXPECT_EQ(log_->front(), "releaseClient");
  EXPECT_EQ(std::count(log_->begin(), log_->end(), "media stopCamera"), 0);
  EXPECT_EQ(sessions_.size(), 2u);
}

TEST_F(MirelRtcRoomApiTest, MediaDisconnectOnPublisherSide) {
  LoggedInWithReconnection(true);
  log_->clear();
  session().events()->didChangeMediaChannelState(3, true);  // connected: ignored
  // With a route and reconnection enabled, the loss (state 1) is followed at once by the scheduled
  // attempt (state 4), both with cause 3.
  session().events()->didChangeMediaChannelState(5, true);
  EXPECT_EQ(*log_, (std::vector<std::string>{"media up 1", "connection 1 3", "connection 4 3"}));
}

TEST_F(MirelRtcRoomApiTest, LogoutDuringTheDelaySkipsTheAttempt) {
  LoggedInWithReconnection(true);
  // Taken before the logout so that the test can still call it afterwards, as a late callback
  // would.
  auto events = session().events();
  events->didChangeSignalChannelState(104);
  api_->logoutRtcRoom();
  clock_->AdvanceBy(800ms);
  RunLoop::runUntil([] { return false; }, 100ms);
  EXPECT_EQ(sessions_.size(), 1u);
  // The skipped attempt does not move the status on, so it stays at prepare after the logout.
  EXPECT_EQ(core_->apiData()->reStatus(), kRtcReconnectPrepare);
  EXPECT_TRUE(events->reConnect(2));  // a destroyed facade answers YES and does nothing
}

TEST_F(MirelRtcRoomApiTest, HangupAndDisabledReconnectionOnlyReportTheLoss) {
  UseNetwork(true);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  session().events()->onHangup();
  EXPECT_FALSE(session().events()->reConnect(7));  // no settings object: automatic reconnection off
  session().events()->didChangeSignalChannelState(104);
  // The request with cause 7 leaves no entry at all, and neither of the two losses is followed by
  // state 4.
  EXPECT_EQ(Connection(), (std::vector<std::string>{"connection 2 0", "connection 1 8", "connection 1 5"}));
}

TEST_F(MirelRtcRoomApiTest, LossWithoutNetworkWaitsForTheNetworkToReturn) {
  // The steps are written out here instead of using LoggedInWithReconnection, because the monitor
  // has to be running and have reported before the login.
  auto clock = std::make_shared<platform::dispatch::SimulatedClock>();
  platform::dispatch::ScopedClock scoped(clock);
  UseNetwork(false);
  EnableAutoReconnect();
  ASSERT_TRUE(monitor_->startNotifier());
  // The status is negative until the monitor's first report. Waiting for it makes the later route
  // a real change from unreachable to reachable.
  ASSERT_TRUE(RunLoop::runUntil([&] { return core_->apiData()->networkStatus >= 0; }, 5s));
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  session().events()->didChangeSignalChannelState(104);
  EXPECT_EQ(Connection().back(), "connection 1 5");
  SetRoute(true);
  // The cause is now 6 and not 5, because the network's return started this attempt and not the
  // loss itself.
  ASSERT_TRUE(RunLoop::runUntil([&] { return Connection().back() == "connection 4 6"; }, 5s));
  ns_->Run([this] { monitor_->stopNotifier(); });
}

// Without a route the request waits; with no word from the monitor it is checked again after the
// longest back-off.
TEST_F(MirelRtcRoomApiTest, ARequestRefusedForNoRouteIsCheckedAgainAfterTheBackOff) {
  LoggedInWithReconnection(false);
  session().events()->didChangeSignalChannelState(104);
  EXPECT_EQ(Connection().back(), "connection 1 5");
  SetRoute(true);  // the monitor's notifier is not running: no report comes
  // This comes to 6.4 s, the cap of the back-off. The repeated check finds the route and keeps the
  // original cause 5.
  clock_->AdvanceBy(MirelRtcRoomApiCore::reconnectDelay(MirelRtcRoomApiCore::kMaxReconnectCount));
  ASSERT_TRUE(RunLoop::runUntil([&] { return Connection().back() == "connection 4 5"; }, 5s));
  // The repeated check only schedules an attempt. It then waits 0.8 s, the delay of a first
  // attempt, so the refused request was not counted.
  clock_->AdvanceBy(800ms);
  ASSERT_TRUE(RunLoop::runUntil([&] { return sessions_.size() == 2; }, 5s));
}

// --- subscriptions and views ---

TEST_F(MirelRtcRoomApiTest, RememberedSubscriptions) {
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  // The users the subscribe-all calls find in the room, hence [7,8] in the first entry.
  session().streamUsers = {7, 8};
  log_->clear();
  api_->subscribeAllRemoteAudioStreams();
  api_->subscribeAllRemoteVideoStreams();  // same users: nothing
  api_->subsribeStreaming({9});
  api_->subsribeStreaming({7});  // the remembered list is now [9]
  api_->stopSubscribeAudioStreaming(7);
  session().events()->updateSubscribedUsers(7);  // not remembered: the list is dropped
  api_->subsribeStreaming({7});
  // Seven calls give five entries: subscribing to all video adds nothing for the same users, and
  // updateSubscribedUsers only changes what is remembered.
  EXPECT_EQ(*log_, (std::vector<std::string>{
                       "setSubscribeState YYN [7,8]", "setSubscribeState YYY [9]",
                       "setSubscribeState YYY [7]", "setSubscribeState NYN [7]",
                       "setSubscribeState YYY [7]"}));
}

TEST_F(MirelRtcRoomApiTest, ViewsAndTracksFindEachOtherAndSurviveReconnection) {
  LoggedInWithReconnection(true);
  api_->enableStatsToServer(false, "online");  // no renderer reports for the facade
  auto view1 = FakeLocalMedia::MakeView(1);
  auto view2 = FakeLocalMedia::MakeView(2);
  api_->setRemoteDisplay(view1, 7);  // view first
  log_->clear();
  session().events()->didReceiveRemoteVideoTrack(std::make_shared<MCloudRTCVideoTrack>("t7", nullptr), "video", 7, "1");
  session().events()->didReceiveRemoteVideoTrack(std::make_shared<MCloudRTCVideoTrack>("t8", nullptr), "video", 8, "2");
  api_->setRemoteDisplay(view2, 8);   // track first
  api_->setRemoteDisplay(view2, 7);   // a second view for a bound key is ignored
  // Binding happens as soon as a user has both a view and a track, whichever came first. For user
  // 7 the view was waiting, so the bind precedes the delegate's callback; for user 8 it follows
  // when the view arrives.
  EXPECT_EQ(*log_, (std::vector<std::string>{"media bind t7 view1 7 nostats", "videoAvailable 7 video Y",
                                             "videoAvailable 8 video Y", "media bind t8 view2 8 nostats"}));
  log_->clear();
  session().events()->didChangeSignalChannelState(104);
  clock_->AdvanceBy(800ms);
  ASSERT_TRUE(RunLoop::runUntil([&] { return sessions_.size() == 2; }, 5s));
  // The reconnection unbinds the old track once but keeps the view for user 7. The new session's
  // track u7 can then bind without another setRemoteDisplay call.
  EXPECT_EQ(std::count(log_->begin(), log_->end(), "media unbind t7 view1 7"), 1);
  log_->clear();
  session().events()->didReceiveRemoteVideoTrack(std::make_shared<MCloudRTCVideoTrack>("u7", nullptr), "video", 7, "1");
  EXPECT_EQ(log_->front(), "media bind u7 view1 7 nostats");
  log_->clear();
  session().events()->didRemoveRemoteVideoAudioTrack(7);
  // The view is unbound before the delegate hears that the video is gone. The removal carries no
  // stream name, hence the two spaces.
  EXPECT_EQ(*log_, (std::vector<std::string>{"media unbind u7 view1 7", "videoAvailable 7  N"}));
}

TEST_F(MirelRtcRoomApiTest, SnapshotCodes) {
  std::vector<int> codes;
  api_->takeVideoSnapshot(0, "", nullptr);  // no completion: nothing
  api_->takeVideoSnapshot(0, "", [&](auto image, int code) { codes.push_back(code); });
  api_->takeVideoSnapshot(9, "video", [&](auto image, int code) { codes.push_back(code); });
  api_->setRemoteDisplay(FakeLocalMedia::MakeView(3), 9);
  api_->takeVideoSnapshot(9, "", [&](auto image, int code) { codes.push_back(code); });
  // Without a view for the user the code is 510. Once user 9 has a view but still no track, it
  // becomes 511. The codes are there without pumping the run loop, so the completion runs within
  // the call.
  EXPECT_EQ(codes, (std::vector<int>{510, 510, 511}));
}

// --- side services and devices ---

TEST_F(MirelRtcRoomApiTest, MessagesAndAttributes) {
  EXPECT_EQ(api_->sendMessage("hi"), -1);  // no session
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  log_->clear();
  EXPECT_EQ(api_->sendMessage("all"), 0);
  EXPECT_EQ(api_->sendMessage("one", int64_t{7}), 0);
  // An explicitly empty target is not the same as leaving the target out: it is refused with -1,
  // while the one-argument call goes out with user 0 and the flag N.
  EXPECT_EQ(api_->sendMessage("none", std::nullopt), -1);
  EXPECT_EQ(api_->sendMessage2(""), -1);
  EXPECT_EQ(api_->setUserAttribute(""), -1);
  EXPECT_EQ(api_->setUserAttribute("a=1"), 0);
  EXPECT_EQ(*log_, (std::vector<std::string>{"dataChannel all 0 N", "dataChannel one 7 Y",
                                             "setUserAttribute a=1"}));
  // With 2 as the fifth argument and no last value, neither info object is made. With 1 the same
  // missing value is accepted and the anchor's object is filled in.
  api_->configLiveServerWithUrl("rtmp://x", true, false, "", 2, std::nullopt);
  EXPECT_EQ(core_->clientData()->roomTransInfo, nullptr);
  EXPECT_EQ(core_->clientData()->anchorTransInfo, nullptr);
  api_->configLiveServerWithUrl("rtmp://x", true, false, "", 1, std::nullopt);
  ASSERT_NE(core_->clientData()->anchorTransInfo, nullptr);
  EXPECT_EQ(core_->clientData()->anchorTransInfo->url, "rtmp://x");
}

TEST_F(MirelRtcRoomApiTest, ScreenShareStartChecks) {
  // Before a login the start is refused through the delegate with code 1, and the parameter update
  // through its return value.
  api_->startShareAppScreen();
  EXPECT_EQ(delegate_->Only("shareStart"), std::vector<std::string>{"shareStart 1"});
  EXPECT_EQ(api_->updateScreenShareParams(MRTCScreenShareParams()), -1);
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  log_->clear();
  api_->startShareAppScreen();
  EXPECT_EQ(*log_, (std::vector<std::string>{"media startAppScreenCapturer", "publishTarget video_screen"}));
  media_->screenState = 1;  // capturing
  api_->startShareAppScreen();
  EXPECT_EQ(delegate_->Only("shareStart").back(), "shareStart 5");
  log_->clear();
  // Publishing had already begun when the start was requested, so a failure the capturer reports
  // later must also undo it. The delegate gets the capturer's code 3.
  api_->core()->rtcScreenVideoCapturerDidStartCompleted(1, 3);
  EXPECT_EQ(delegate_->Only("shareStart").back(), "shareStart 3");
  EXPECT_EQ(log_->back(), "stopPublishTargets 2");

  // Without a plug-in the start fails and nothing is published.
  media_->screenState = -1;
  media_->screenPlugin = false;
  log_->clear();
  api_->startShareAppScreen();
  EXPECT_EQ(*log_, (std::vector<std::string>{"media startAppScreenCapturer", "shareStart 2"}));
}

TEST_F(MirelRtcRoomApiTest, SwitchRoleAndPrunedStopPublishing) {
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->enablePruneSignal = true;
  api_->setParamSettings(settings, 1);
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  // Makes the fake report a camera in use, which the switch to role 2 then has to drop before the
  // role reaches the session.
  media_->cameraCapturer = true;
  log_->clear();
  api_->stopPublishStreaming(false);  // pruned: only the senders go quiet
  api_->switchRole(2);                // anchor to audience: the camera goes first
  api_->switchRole(1);                // to anchor: only forwarded
  EXPECT_EQ(*log_, (std::vector<std::string>{"stopPublishStreaming N", "media dropCamera",
                                             "media removeController video", "switchRole 2",
                                             "switchRole 1"}));
}

TEST_F(MirelRtcRoomApiTest, CameraMicrophoneAndFocus) {
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  log_->clear();
  // The two flags run in opposite directions: muteCamera(false) turns the camera off, while
  // muteMicphone(true) turns the microphone off.
  api_->muteCamera(false);
  api_->muteCamera(false);  // already off: nothing
  api_->muteMicphone(true);
  api_->muteMicphone(true);  // already muted: no event
  // The corner {0, 0} of the view becomes the focus point (0, 1), so the conversion does more than
  // divide by the view's size.
  api_->cameraFocusWithPoint({0, 0}, {375, 667});
  EXPECT_EQ(*log_, (std::vector<std::string>{
                       "event MUTE_CAMERA", "enableMediaStreaming N video", "media preview off",
                       "media recorderMute Y", "event MUTE_MICPHONE", "enableMediaStreaming N audio",
                       "media focus 0.000000 1.000000"}));
  EXPECT_FALSE(session().clientData()->isEnableMicphone);
  EXPECT_TRUE(MCloudRTCAudioSession::sharedInstance().isMicphoneMute());
  // The mute state lives in an audio session shared by the whole process, so it is undone here to
  // keep it from reaching later tests.
  api_->muteMicphone(false);
}

// switchCamera keeps the settings' camera face, so setCameraFace sees the face in use, and the
// capture controllers of a session are gone after its logout.
TEST_F(MirelRtcRoomApiTest, SwitchCameraUpdatesTheCameraFaceOfTheSettings) {
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  media_->cameraController = true;
  api_->switchCamera();
  // One switch leaves the back camera in use, so the settings began with the front one. The later
  // setCameraFace(true) needs exactly one more switch to return to it.
  EXPECT_FALSE(core_->settings()->usingFrontCamera());
  log_->clear();
  api_->setCameraFace(false);  // already the back camera
  EXPECT_TRUE(log_->empty()) << testing::PrintToString(*log_);
  api_->setCameraFace(true);
  EXPECT_EQ(*log_, std::vector<std::string>{"media cameraSwitch"});
  EXPECT_TRUE(media_->front);
}

TEST_F(MirelRtcRoomApiTest, LoudspeakerOverrideChangesOnlyOnSuccess) {
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  media_->failOverride = true;
  api_->switchLoundSpeaker();
  // The failed call leaves the stored override at 0, so the next call tries for the speaker again
  // instead of switching away from it.
  EXPECT_EQ(core_->apiData()->portOverride, 0u);
  media_->failOverride = false;
  api_->switchLoundSpeaker();
  EXPECT_EQ(core_->apiData()->portOverride, RtcRoomApiData::kRtcPortOverrideSpeaker);
  api_->setSoundMode(0);  // no audio track: only stored
  EXPECT_EQ(core_->apiData()->rtcSoundMode, 0);
  EXPECT_EQ(core_->apiData()->portOverride, RtcRoomApiData::kRtcPortOverrideSpeaker);
}

TEST_F(MirelRtcRoomApiTest, AudioSessionFailuresBecomeErrors) {
  UseNetwork(false);
  ASSERT_TRUE(api_->loginRtcRoomWithRoomName("room", 5, "me"));
  // The login hands this handler to the media object. The two known names become errors 504 and
  // 505, and any other name is ignored.
  ASSERT_TRUE(media_->notificationHandler);
  media_->notificationHandler("MRTC_iOS_ADM_BYPASS_Error");
  media_->notificationHandler("MRTC_iOS_Configuration_mode_Error");
  media_->notificationHandler("something else");
  EXPECT_EQ(delegate_->Only("error"),
            (std::vector<std::string>{"error 504 audio capture error!", "error 505 audio configure error!"}));
}

TEST_F(MirelRtcRoomApiTest, DelegateAnsweringNothingReceivesNothing) {
  // The plain base delegate overrides nothing. Both the refused login and a logout without a
  // session have to get by without an answer from it.
  auto silent = std::make_shared<MirelRtcRoomDelegate>();
  auto api = MirelRtcRoomApi::initSDKWithAppID("app", "tok", silent);
  EXPECT_FALSE(api->loginRtcRoomWithRoomName("", 0, ""));
  api->logoutRtcRoom();
}

}  // namespace
