/*
 * Runs the media device against the shared session singletons and checks what reaches the platform
 * session, the application's delegates and the notification handler. The platform AudioSession,
 * the engine's MCloudRTCAudioSession and the stored WebRTC configuration are process-wide, so
 * tests that change them put them back. A configuration result comes through a callback, which the
 * table test turns into a future it can wait on. Events are either fed straight into the device or
 * travel from the platform session through the engine's session. Delegates and cameras belong to
 * the tests, which release some midway to see how the device copes.
 */
#include "sdk/MirelRtcRoom/MirelRtcRoomMediaDevice.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "tests/unit/sdk/capture/CaptureTestSupport.h"

namespace {

using platform::media::AudioSession;

// One table row: the arguments of configAudioSessionWithOverride in call order, then the
// configuration that must result. Rows are filled by position, so moving a field here changes the
// meaning of each row.
struct ConfigCase {
  uint32_t portOverride;
  bool record, stereo, mix;
  double sampleRate;
  MirelRtcAudioSessionCallConfiguration expected;
};

class MirelRtcRoomMediaDeviceConfigTest : public ::testing::TestWithParam<ConfigCase> {
 protected:
  void SetUp() override {
    // Both sessions are singletons, so a category or route left by an earlier test would still be
    // in place here.
    AudioSession::sharedInstance().resetForTesting();
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
  }
  void TearDown() override {
    MCloudRTCAudioSession::sharedInstance().resetForTesting();
    AudioSession::sharedInstance().resetForTesting();
    // This configuration is static and outlives the fixture. Without the default put back, the
    // last row's category and mode would stay visible to later tests in the process.
    MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(MCloudRTCAudioSessionConfiguration{});
  }
};

TEST_P(MirelRtcRoomMediaDeviceConfigTest, CallConfigurationReachesTheSession) {
  const auto& c = GetParam();
  MirelRtcRoomMediaDevice device;
  // The outcome is delivered to a callback, not returned, so the promise carries the error out to
  // the test body.
  std::promise<std::optional<std::string>> done;
  device.configAudioSessionWithOverride(c.portOverride, c.record, c.stereo, c.mix, c.sampleRate,
                                        [&](MCloudRTCAudioSession& session, const std::optional<std::string>& error) {
                                          // The callback has to run while the session lock is
                                          // still held, so that a caller can go on changing the
                                          // session in it.
                                          EXPECT_TRUE(session.isLocked());
                                          done.set_value(error);
                                        });
  auto future = done.get_future();
  // This has to be an ASSERT: if the callback never ran, the get() below would block for good
  // instead of failing the test.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(future.get(), std::nullopt);

  auto& platform = AudioSession::sharedInstance();
  EXPECT_EQ(platform.category(), c.expected.category);
  EXPECT_EQ(platform.categoryOptions(), c.expected.categoryOptions);
  EXPECT_EQ(platform.mode(), c.expected.mode);
  EXPECT_TRUE(platform.isActive());
  // The rate is fixed at 48000 for each row, including the one that passes in 16000.
  EXPECT_DOUBLE_EQ(platform.preferredSampleRate(), 48000);
  // The same settings must also be stored as the shared WebRTC configuration, not just applied to
  // the platform session.
  auto shared = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
  EXPECT_EQ(shared.category, c.expected.category);
  EXPECT_EQ(shared.mode, c.expected.mode);
  EXPECT_EQ(shared.outputNumberOfChannels, c.expected.outputNumberOfChannels);
  EXPECT_DOUBLE_EQ(shared.sampleRate, 48000);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MirelRtcRoomMediaDeviceConfigTest,
    ::testing::Values(
        // Recording, mono, loudspeaker: hands-free Bluetooth and the speaker default.
        ConfigCase{AudioSession::kPortOverrideSpeaker, true, false, false, 48000,
                   {"PlayAndRecord", 0x4 | 0x8, "VoiceChat", 1, 48000}},
        // Recording, stereo, mixing: A2DP and mix-with-others.
        ConfigCase{0, true, true, true, 48000, {"PlayAndRecord", 0x20 | 0x1, "Default", 2, 48000}},
        // Playback only: the speaker default does not apply.
        ConfigCase{AudioSession::kPortOverrideSpeaker, false, false, false, 48000, {"Playback", 0, "VoiceChat", 1, 48000}},
        // The rate passed in is not used.
        ConfigCase{0, true, false, false, 16000, {"PlayAndRecord", 0x4, "VoiceChat", 1, 48000}}));

TEST(MirelRtcRoomMediaDevice, PlaybackKeepsOtherOptionsButDropsBluetooth) {
  // The options passed in add up to 0x2E. With recording off, 0x4, 0x8 and 0x20 are taken out,
  // which leaves 0x2, although stereo is on.
  auto c = MirelRtcRoomMediaDevice::callConfiguration(0, false, true, false, 0x4 | 0x20 | 0x2 | 0x8);
  EXPECT_EQ(c.categoryOptions, 0x2u);
}

class RecordingSessionDelegate : public MirelRtcRoomApiAudioSessionDelegate {
 public:
  void onAudioSessionDidStartPlayOrRecord() override {
    // The enabled flag is read inside the callback, so the event text shows whether the device
    // switched audio before or after telling the application.
    events.push_back(std::string("start enabled=") + (MCloudRTCAudioSession::sharedInstance().isAudioEnabled() ? "1" : "0"));
  }
  void onAudioSessionDidStopPlayOrRecord() override {
    events.push_back(std::string("stop enabled=") + (MCloudRTCAudioSession::sharedInstance().isAudioEnabled() ? "1" : "0"));
  }
  void onAudioSessionDidChangeRouteWithReason(uint64_t reason, const std::string& previous) override {
    events.push_back("route " + std::to_string(reason) + " " + previous);
  }
  std::vector<std::string> events;
};

class FrameSink : public MirelRtcApiAudioFrameDelegate {
 public:
  void onAudioFrame(const std::vector<uint8_t>& data, int sampleRate, int channels, int bits, uint64_t ts,
                    uint32_t type) override {
    // The sample bytes are not kept, only their number. Everything is narrowed to int so that a
    // whole frame compares as one vector.
    frames.push_back({static_cast<int>(data.size()), sampleRate, channels, bits, static_cast<int>(ts), static_cast<int>(type)});
  }
  std::vector<std::vector<int>> frames;
};

TEST(MirelRtcRoomMediaDevice, EngineEventsReachTheApplicationInOrder) {
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  AudioSession::sharedInstance().resetForTesting();
  MirelRtcRoomMediaDevice device;
  auto& session = MCloudRTCAudioSession::sharedInstance();
  auto delegate = std::make_shared<RecordingSessionDelegate>();
  auto sink = std::make_shared<FrameSink>();
  device.setAudioSessionDelegate(delegate);
  device.setAudioRecordDelegate(sink);

  device.audioSessionDidStartPlayOrRecord(session);
  EXPECT_TRUE(session.isAudioEnabled());
  device.audioSessionDidStopPlayOrRecord(session);
  // Both events read 0. On start the application is told first and audio is enabled afterwards, as
  // the check above shows; on stop audio is already off when the application hears of it.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start enabled=0", "stop enabled=0"}));

  // 960 bytes of 16-bit mono are 480 samples, or 10 ms at 48000 Hz.
  device.audioSessionGetAudioData(session, std::vector<uint8_t>(960), 48000, 1, 16, 1234, 1000);
  EXPECT_EQ(sink->frames, (std::vector<std::vector<int>>{{960, 48000, 1, 16, 1234, 1000}}));

  // The speaker shows only after the first route change.
  AudioSession::sharedInstance().setRouteForTesting({{}, {{"Speaker", "Speaker"}}});
  EXPECT_FALSE(device.isSpeakerOn());
  device.audioSessionDidChangeRoute(session);
  EXPECT_TRUE(device.isSpeakerOn());
  AudioSession::sharedInstance().setRouteForTesting({{}, {{"Headphones", "Headset"}}});
  // This overload carries a reason and the route that was left. The speaker state follows the
  // current route, a headset, while the text sent to the delegate describes the previous one.
  device.audioSessionDidChangeRoute(session, 2, {{}, {{"Speaker", "Speaker"}}});
  EXPECT_FALSE(device.isSpeakerOn());
  EXPECT_EQ(delegate->events.back(), "route 2 [type = Speaker, name = Speaker, source = (null)]");

  // A released delegate is simply not called.
  delegate.reset();
  sink.reset();
  // The recorders are gone, so all that can be checked is that these calls return. The frame is
  // empty as well.
  device.audioSessionDidStartPlayOrRecord(session);
  device.audioSessionGetAudioData(session, {}, 48000, 1, 16, 0, 1000);
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  AudioSession::sharedInstance().resetForTesting();
}

// A route change of the platform session reaches the application with its reason and the route it
// came from, through the engine's shared session.
TEST(MirelRtcRoomMediaDevice, PlatformRouteChangesReachTheApplicationWithReasonAndPreviousRoute) {
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  AudioSession::sharedInstance().resetForTesting();
  auto device = std::make_shared<MirelRtcRoomMediaDevice>();
  auto delegate = std::make_shared<RecordingSessionDelegate>();
  device->setAudioSessionDelegate(delegate);
  auto& session = MCloudRTCAudioSession::sharedInstance();
  // Registering the device completes the path from platform session to engine session to device to
  // delegate. It is a shared pointer because the same one is handed to addDelegate and
  // removeDelegate.
  session.addDelegate(device);
  auto& platform = AudioSession::sharedInstance();
  platform.changeRoute({{}, {{"Headphones", "Headset"}}}, AudioSession::kRouteChangeReasonNewDeviceAvailable);
  // After a reset the platform's route is the receiver, so that is the previous route of the first
  // change.
  EXPECT_EQ(delegate->events.back(), "route 1 [type = Receiver, name = Receiver, source = (null)]");
  std::string error;
  ASSERT_TRUE(platform.setCategory("PlayAndRecord", "VoiceChat", 0, &error)) << error;
  // Setting a category counts as a route change too, with reason 3, and the headphones set above
  // are now the previous route.
  EXPECT_EQ(delegate->events.back(), "route 3 [type = Headphones, name = Headset, source = (null)]");
  platform.changeRoute({{}, {{"Receiver", "Receiver"}}}, AudioSession::kRouteChangeReasonOldDeviceUnavailable);
  ASSERT_TRUE(platform.overrideOutputAudioPort(AudioSession::kPortOverrideSpeaker, &error)) << error;
  // The step back to the receiver makes it the previous route again when the speaker override
  // reports reason 4.
  EXPECT_EQ(delegate->events.back(), "route 4 [type = Receiver, name = Receiver, source = (null)]");
  EXPECT_TRUE(device->isSpeakerOn());
  session.removeDelegate(device);
  MCloudRTCAudioSession::sharedInstance().resetForTesting();
  AudioSession::sharedInstance().resetForTesting();
}

TEST(MirelRtcRoomMediaDevice, ExportSwitchSelectsTheFrameType) {
  MirelRtcRoomMediaDevice device;
  struct Case { bool enable, mix; int type; };
  // The mix flag matters only while export is on: 1003 with it, 1000 without it. With export off
  // the type is 1004 either way.
  for (auto c : {Case{false, true, 1004}, Case{false, false, 1004}, Case{true, true, 1003}, Case{true, false, 1000}}) {
    device.enableExportAudioRecord(c.enable, c.mix);
    EXPECT_EQ(MCloudRTCAudioSession::sharedInstance().audioFrameType(), c.type);
  }
  // The frame type lives in the shared session and would outlast this device, so it is set back to
  // 0.
  MCloudRTCAudioSession::sharedInstance().setAudioFrameType(0);
}

TEST(MirelRtcRoomMediaDevice, FailureNotificationsGoToTheHandler) {
  std::vector<std::string> seen;
  {
    // The device lives only in this block. The same notification is posted again after it, and the
    // handler must not see that one, so destroying the device has to end the observation.
    MirelRtcRoomMediaDevice device;
    device.configAudioSessionNotificationWithHandler(
        [&](const platform::foundation::Notification& n) { seen.push_back(n.name); });
    auto& center = platform::foundation::NotificationCenter::defaultCenter();
    center.postNotificationName("MRTC_iOS_ADM_BYPASS_Error");
    center.postNotificationName("MRTC_iOS_Configuration_setActive_Error");
    // Posted to the same center, but this name must not reach the handler.
    center.postNotificationName("SomethingElse");
    EXPECT_EQ(MirelRtcRoomMediaDevice::audioDeviceFailureNotificationNames().size() +
                  MirelRtcRoomMediaDevice::audioConfigurationFailureNotificationNames().size(),
              18u);
  }
  platform::foundation::NotificationCenter::defaultCenter().postNotificationName("MRTC_iOS_ADM_BYPASS_Error");
  EXPECT_EQ(seen, (std::vector<std::string>{"MRTC_iOS_ADM_BYPASS_Error", "MRTC_iOS_Configuration_setActive_Error"}));
}

TEST(MirelRtcRoomMediaDevice, CameraReferencesAreWeak) {
  MirelRtcRoomMediaDevice device;
  auto camera = std::make_shared<capture_test::PushCamera>();
  // One object serves as capturer and controller, so a single reset below must empty both
  // references.
  device.setCameraCapturer(camera);
  device.setCameraController(camera);
  EXPECT_EQ(device.cameraCapturer(), camera);
  EXPECT_NE(device.cameraController(), nullptr);
  camera.reset();
  EXPECT_EQ(device.cameraCapturer(), nullptr);
  EXPECT_EQ(device.cameraController(), nullptr);
}

}  // namespace
