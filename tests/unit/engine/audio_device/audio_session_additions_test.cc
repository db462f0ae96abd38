/*
 * Checks the shared MCloudRTCAudioSession directly, with no audio device involved: external audio
 * devices, activation delegated to the application, and the fan-out of notifications and audio
 * frames to delegates. Recorder counts what reaches a delegate, and the platform session is
 * inspected next to it to see whether it was touched. The session is a singleton, so the fixture
 * resets it before and after each test.
 */
#include <gtest/gtest.h>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "platform/media/audio_session.h"

namespace {

// Counts delegate calls in plain integers. The tests read them right after the triggering call, so
// they rely on delegates being called before it returns.
struct Recorder : MCloudRTCAudioSessionDelegate {
  int resets = 0, pause_start = 0, pause_stop = 0, external = 0, frames = 0;
  bool last_active = false;
  int last_type = 0;
  void audioSessionDidResetAudioUnit(MCloudRTCAudioSession&) override { ++resets; }
  void didAudioPlayPauseStart(MCloudRTCAudioSession&) override { ++pause_start; }
  void didAudioPlayPauseStop(MCloudRTCAudioSession&) override { ++pause_stop; }
  void onSetActiveExternal(MCloudRTCAudioSession&, bool active, std::string*) override {
    ++external;
    last_active = active;
  }
  void audioSessionGetAudioData(MCloudRTCAudioSession&, const std::vector<uint8_t>&, int, int, int, uint64_t,
                                int type) override {
    ++frames;
    last_type = type;
  }
};

// Creates no device for either direction. Its presence as the delegate is all the test needs for
// external audio to count as enabled.
struct NoDevices : MCloudRTCAudioSessionExternalAudioDeleagte {
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient>) override {
    return nullptr;
  }
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient>) override {
    return nullptr;
  }
};

class MCloudRTCAudioSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::media::AudioSession::sharedInstance().resetForTesting();
    session().resetForTesting();
  }
  // Resetting again here keeps flags such as delegated activation from reaching other tests in the
  // same process.
  void TearDown() override { session().resetForTesting(); }
  static MCloudRTCAudioSession& session() { return MCloudRTCAudioSession::sharedInstance(); }
};

// Runs configureWebRTCSession() in three situations: with external audio it succeeds without doing
// anything, without it and without the lock it fails with an error, and with the lock it
// configures and activates the platform session.
TEST_F(MCloudRTCAudioSessionTest, ExternalAudioLeavesThePlatformSessionAlone) {
  auto external = std::make_shared<NoDevices>();
  session().setExternalAudioDelegate(external);
  EXPECT_TRUE(session().enableExternalAudio());
  // A marker text shows whether the call wrote to the error string at all; an empty string could
  // not tell that apart from a cleared one.
  std::string error = "untouched";
  // Not even the lock is checked.
  EXPECT_TRUE(session().configureWebRTCSession(&error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(platform::media::AudioSession::sharedInstance().category(), "SoloAmbient");
  // Drops the only owning reference. The session holds the delegate weakly, so external audio
  // turns off without another setter call.
  external.reset();
  EXPECT_FALSE(session().enableExternalAudio());  // weak: gone with its owner
  EXPECT_FALSE(session().configureWebRTCSession(&error));
  EXPECT_FALSE(error.empty());
  session().lockForConfiguration();
  EXPECT_TRUE(session().configureWebRTCSession(&error));
  session().unlockForConfiguration();
  EXPECT_EQ(platform::media::AudioSession::sharedInstance().category(), "PlayAndRecord");
  EXPECT_TRUE(session().isActive());
}

TEST_F(MCloudRTCAudioSessionTest, DelegatedActivationCountsWithoutTouchingThePlatform) {
  auto recorder = std::make_shared<Recorder>();
  session().setIsExternalSetActive(true);
  session().lockForConfiguration();
  EXPECT_TRUE(session().setActive(true, nullptr));
  EXPECT_TRUE(session().isActive());
  EXPECT_EQ(session().activationCount(), 1);
  EXPECT_FALSE(platform::media::AudioSession::sharedInstance().isActive());
  // Added only after the first activation, so the callback count covers just the calls that
  // follow.
  session().addDelegate(recorder);
  EXPECT_TRUE(session().setActive(true, nullptr));  // already active: no switch
  EXPECT_EQ(recorder->external, 0);
  EXPECT_TRUE(session().setActive(false, nullptr));
  // The second deactivation balances the second activation. Across the whole pair the delegate is
  // called once, with active false, because the session really switches only once.
  EXPECT_TRUE(session().setActive(false, nullptr));
  EXPECT_EQ(recorder->external, 1);
  EXPECT_FALSE(recorder->last_active);
  EXPECT_FALSE(session().isActive());
  session().unlockForConfiguration();
}

TEST_F(MCloudRTCAudioSessionTest, NotificationsAndFrameHooksReachDelegates) {
  auto recorder = std::make_shared<Recorder>();
  EXPECT_TRUE(session().resetAudioUnit());  // nobody listens: still YES
  session().addDelegate(recorder);
  EXPECT_TRUE(session().resetAudioUnit());
  session().didAudioPlayPauseStart();
  session().didAudioPlayPauseStop();
  EXPECT_EQ(recorder->resets, 1);
  EXPECT_EQ(recorder->pause_start, 1);
  EXPECT_EQ(recorder->pause_stop, 1);
  EXPECT_EQ(session().createExternalProcess(), nullptr);
  // 480 samples are 960 bytes; the hooks below are given the size in bytes through sizeof.
  int16_t block[480] = {};
  struct Case {
    // The frame type selects which hook forwards data: 1000 the recorded one, 1001 the playout
    // one, 1002 both. The values 999 and 1004 lie outside and forward nothing.
    int type;
    int recorded, played;
  } cases[] = {{1000, 1, 0}, {1001, 0, 1}, {1002, 1, 1}, {999, 0, 0}, {1004, 0, 0}};
  for (const auto& c : cases) {
    session().setAudioFrameType(c.type);
    recorder->frames = 0;
    session().getRecordedData(block, sizeof(block), 48000, 1, 2, 1);
    EXPECT_EQ(recorder->frames, c.recorded) << c.type;
    session().getPlayoutData(block, sizeof(block), 48000, 1, 2, 1);
    // The count runs on from the recorded hook, so type 1002 goes from 1 to 2 and type 1001 from 0
    // to 1.
    EXPECT_EQ(recorder->frames, c.recorded + c.played) << c.type;
  }
}

}  // namespace
