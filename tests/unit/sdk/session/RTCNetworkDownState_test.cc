/*
 * Feeds network levels into RTCNetworkDownState and checks the (level, demote) pairs it reports,
 * then checks how the client acts on them. Demote 1 drops the video, 2 brings it back and 0 is a
 * plain level report. Coming back depends on a wait that grows with each drop, so the tests run on
 * a simulated clock, and the decisions depend on the levels seen before. The client tests skip the
 * state object and hand the decisions in directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "sdk/MirelRtcRoom/model/RTCNetworkDownState.h"
#include "unit/sdk/session/SessionTestSupport.h"

using namespace session_test;

namespace {

class Recorder : public RTCNetworkDownStateDelegate {
 public:
  std::vector<std::pair<int, int>> calls;
  void onNetworkDownStateChanged(std::optional<int64_t>, int32_t level, int32_t demote) override {
    calls.emplace_back(level, demote);
  }
};

using Calls = std::vector<std::pair<int, int>>;

class RTCNetworkDownStateTest : public ::testing::Test {
 protected:
  // Returns only the calls this batch caused and empties the recorder, so nothing is left for the
  // next check.
  Calls Feed(std::initializer_list<int> levels) {
    for (int l : levels) state_->routeState(l);
    Calls c = recorder_->calls;
    recorder_->calls.clear();
    return c;
  }
  void Advance(std::chrono::milliseconds ms) {
    clock_->AdvanceBy(ms);
    // Moving the clock only makes timers due; this runs them.
    platform::dispatch::RunLoop::runPending();
  }

  std::shared_ptr<platform::dispatch::SimulatedClock> clock_ = std::make_shared<platform::dispatch::SimulatedClock>();
  // Members are built in the order they are declared, so this must stay after clock_ and before
  // state_. Otherwise the state could be created on a clock the tests do not control.
  platform::dispatch::ScopedClock scoped_{clock_};
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::shared_ptr<RTCNetworkDownState> state_ = RTCNetworkDownState::initWithUserId(7, recorder_);
};

}  // namespace

TEST_F(RTCNetworkDownStateTest, LevelSequencesGiveTheirDecisions) {
  struct Case {
    std::vector<int> levels;
    Calls calls;
  };
  // A single 7 or 8 reports nothing. A second one in a row gives a drop, written as level 8 even
  // if it was 7, so 7, 7, 8, 8 gives three drops. In 8, 6, 8 the 6 breaks the run and only {6, 0}
  // remains. Levels below 0 or above 9 are ignored.
  const std::vector<Case> cases = {
      {{7, 8}, {{8, 1}}},
      {{8, 6, 8}, {{6, 0}}},
      {{6, 7}, {{6, 0}, {8, 1}}},
      {{7, 7, 8, 8}, {{8, 1}, {8, 1}, {8, 1}}},
      {{1, 2, 9, 0, 0}, {{1, 0}, {2, 0}, {9, 0}, {0, 0}}},
      {{0}, {}},
      {{-1, 10, 12}, {}},
  };
  for (const auto& c : cases) {
    // Decisions depend on earlier levels, so each row starts with a new state.
    auto recorder = std::make_shared<Recorder>();
    auto state = RTCNetworkDownState::initWithUserId(7, recorder);
    for (int l : c.levels) state->routeState(l);
    EXPECT_EQ(recorder->calls, c.calls) << ::testing::PrintToString(c.levels);
  }
}

TEST_F(RTCNetworkDownStateTest, EachDropWaitsOnceAndLaterDropsWaitLonger) {
  // A 0.5 s feed: every sample after the recovery is 0 again.
  auto feedZeros = [&](std::chrono::milliseconds span) {
    for (auto t = std::chrono::milliseconds(0); t < span; t += std::chrono::milliseconds(500)) {
      state_->routeState(0);
      Advance(std::chrono::milliseconds(500));
    }
  };
  for (int64_t wait : {20000, 30000, 50000, 120000, 240000}) {
    SCOPED_TRACE(wait);
    EXPECT_EQ(Feed({8, 8}), (Calls{{8, 1}}));
    state_->routeState(0);
    recorder_->calls.clear();
    // For the 20 s wait this covers 19.5 s, just short of the recovery. The next second crosses
    // the limit and must bring exactly one {0, 2}.
    feedZeros(std::chrono::milliseconds(wait - 500));
    // Only plain level reports so far, and one wait used.
    for (const auto& c : recorder_->calls) EXPECT_EQ(c, (std::pair<int, int>{0, 0}));
    recorder_->calls.clear();
    feedZeros(std::chrono::milliseconds(1000));
    EXPECT_EQ(std::count(recorder_->calls.begin(), recorder_->calls.end(), std::pair<int, int>{0, 2}), 1);
    recorder_->calls.clear();
    EXPECT_FALSE(state_->hasChangedOnlyAudio);
  }
  // The flag counts the waits used, one for each pass of the loop.
  EXPECT_EQ(state_->flag, 5);
  // After five recoveries a drop stays.
  Feed({8, 8});
  // 300 s is longer than the longest wait of 240 s, so a sixth recovery would have shown up by
  // now.
  feedZeros(std::chrono::milliseconds(300000));
  EXPECT_TRUE(state_->hasChangedOnlyAudio);
}

TEST_F(RTCNetworkDownStateTest, ADropDuringARecoveryVoidsItsCheck) {
  Feed({8, 8, 0, 0});  // the 20 s wait runs
  Advance(std::chrono::milliseconds(10000));
  Feed({8, 8, 0, 0});  // dropped again: the 30 s wait
  recorder_->calls.clear();
  // The clock now stands at 20 s, when the first wait ends. The second wait began at 10 s and
  // lasts 30 s, so its recovery comes at 40 s, after the next step.
  Advance(std::chrono::milliseconds(10000));  // the first check finds a newer drop
  EXPECT_TRUE(recorder_->calls.empty());
  Advance(std::chrono::milliseconds(20000));
  EXPECT_EQ(recorder_->calls, (Calls{{0, 2}}));
}

TEST_F(RTCNetworkDownStateTest, ResetDuringAWaitReportsNothing) {
  Feed({8, 8, 0, 0});
  state_->reset();
  Advance(std::chrono::milliseconds(20000));
  EXPECT_TRUE(recorder_->calls.empty());
  // The reset also takes back the count of used waits, so the next drop starts from the beginning.
  EXPECT_EQ(state_->flag, 0);
}

namespace {

class RTCClientDemotionTest : public SessionTest {
 protected:
  void ConfigureSettings(RTCSettingContext& s) override { s.setIsVideoPullDemote(true); }
};

}  // namespace

TEST_F(RTCClientDemotionTest, DecisionsReachTheFacadeOnlyWithDemotionOn) {
  client_->createPeerConnectionFactory();
  client_->onNetworkDownStateChanged(7, 8, 1);
  client_->onNetworkDownStateChanged(7, 0, 2);
  Pump();
  EXPECT_EQ(delegate_->lines(), (std::vector<std::string>{"pull 7 8 1", "pull 7 0 2"}));
  delegate_->clear();
  // The setting is looked up on each decision, so turning it off takes effect in a running
  // session.
  settings_->setIsVideoPullDemote(false);
  client_->onNetworkDownStateChanged(7, 8, 1);
  Pump();
  EXPECT_TRUE(delegate_->lines().empty());
}

TEST_F(RTCClientDemotionTest, DroppingVideoNeedsBothPlayStatesAndChangesOnlyVideo) {
  client_->createPeerConnectionFactory();
  // Makes both play states of user 7 known, which dropping the video requires.
  client_->onTranceiverStatusChanged(7, true, true);
  client_->onNetworkDownStateChanged(7, 8, 1);
  Pump();
  EXPECT_EQ(client_->remoteVideoPlayState(7), false);
  EXPECT_EQ(client_->remoteAudioPlayState(7), true);
  client_->onNetworkDownStateChanged(7, 0, 2);
  Pump();
  EXPECT_EQ(client_->remoteVideoPlayState(7), true);
  // A user whose audio is unknown is left alone.
  client_->onRemotePublishStateChange(1, 8, true);
  // Only the video state of user 8 is known, so the request is refused and the state stays true.
  client_->setRemoteVideoPlayState(false, 8);
  EXPECT_EQ(client_->remoteVideoPlayState(8), true);
  EXPECT_EQ(delegate_->count("pull"), 2u);
}
