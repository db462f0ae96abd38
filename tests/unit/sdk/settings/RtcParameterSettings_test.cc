/*
 * Pins the values a new RtcParameterSettings starts with and shows which members copy what is
 * assigned to them and which share it. Scalars are checked through a table whose rows hold a name,
 * a reader function and the expected number; the other members are compared one at a time.
 * Changing a default in the class means changing the matching value here.
 */
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Every value is widened to int64_t so that switches and numbers fit one column; a switch that is
// on reads as 1. The name is used only in the failure message.
struct Default {
  const char* name;
  std::function<int64_t(const RtcParameterSettings&)> read;
  int64_t expected;
};

// The member name serves both as text and as the field read, so the label cannot drift from the
// field. FIELD(hasAudio, 1) becomes the text "hasAudio", a lambda returning s.hasAudio, and 1.
// Renaming the member breaks the build here instead of leaving a stale row.
#define FIELD(f, v)                                                                \
  {                                                                                \
#f, [](const RtcParameterSettings& s) { return static_cast<int64_t>(s.f); }, v \
  }

// The table is written by hand, so a scalar added to the class goes unnoticed until it gets a row,
// and the size check has to be raised with it.
TEST(RtcParameterSettings, NewObjectHasTheDefaultOfEveryScalarProperty) {
  const Default table[] = {
      FIELD(hasAudio, 1),
      FIELD(hasRemoteAudio, 1),
      FIELD(isCreatingAecDump, 0),
      FIELD(isUsingLevelControl, 0),
      FIELD(isUsingManualConfig, 0),
      FIELD(isExportAudioRecord, 0),
      FIELD(isExportAudioPlayout, 0),
      FIELD(isExportAudioRecordPlayoutMix, 0),
      FIELD(isEnableExternalAudioDevice, 0),
      FIELD(disableAudioMixWithOthers, 0),
      FIELD(audioSampleRate, 48000),
      FIELD(audioBitrate, -1),
      FIELD(audioBitrateMode, 1),
      FIELD(audioChannelTransport, 0),
      FIELD(isSoftNsEnable, 0),
      FIELD(audioJitterBufferSize, 0),
      FIELD(playoutDelayAudioOnly, 0),
      FIELD(audioCodeComplex, -1),
      FIELD(audioLevelEnable, 0),
      FIELD(audioLevelTopCount, 3),
      FIELD(audioCodecType, 0),
      FIELD(networkDetectionMode, 0),
      FIELD(audioProfileType, 0),
      FIELD(audioScenario, 0),
      FIELD(hasVideo, 1),
      FIELD(hasRemoteVideo, 1),
      FIELD(subscribeCount, 0),
      FIELD(netEqMaxDelay, 0),
      FIELD(subscribeMode, 0),
      FIELD(isEnableExternalRender, 0),
      FIELD(isEnableHighProfile, 1),
      FIELD(isEnableVBR, 0),
      FIELD(isIgnoreUnknownSEI, 0),
      FIELD(isEnableFixedResolution, 0),
      FIELD(isEnableVideoDump, 0),
      FIELD(isVideoFramingEnhance, 0),
      FIELD(isEnableJitterRetransmission, 0),
      FIELD(videoBgPushMode, 0),
      FIELD(isEnableReportWatchSli, 0),
      FIELD(isEnableVideoPullDemote, 0),
      FIELD(isEnableFec, 1),
      FIELD(isEnableNetworkQuality, 0),
      FIELD(keyExchangeMethod, 1),
      FIELD(isAutoPublish, 1),
      FIELD(isAutoSubscribe, 1),
      FIELD(hasData, 0),
      FIELD(enableMultiStream, 1),
      FIELD(enablePlayStereo, 0),
      FIELD(enableBeauty, 0),
      FIELD(enableAudioProcess, 0),
      FIELD(enableVideoProcess, 0),
      FIELD(isMixing, 0),
      FIELD(liveTransferMode, 0),
      FIELD(signalChannelMode, 0),
      FIELD(isOnlineMode, 1),
      FIELD(enablePruneSignal, 0),
      FIELD(systemScreenShareUserId, 0),
      FIELD(enableLogQualityMonitor, 0),
      FIELD(enableLogWeakNetQuality, 0),
      FIELD(enableLogPost, 0),
      FIELD(enableAutoReconnect, 1),
  };
  RtcParameterSettings settings;
  // EXPECT_EQ does not stop the loop, so one run lists every default that differs, each by name.
  for (const Default& d : table) EXPECT_EQ(d.read(settings), d.expected) << d.name;
  // The 61 scalars above plus the eight object properties below make the 69.
  EXPECT_EQ(std::size(table), 61u);
  // Six of the eight object properties are compared here; the capture and encode parameters are
  // the other two and have the next test to themselves.
  EXPECT_EQ(settings.degradationPreference, "MAINTAIN_FRAMERATE");
  EXPECT_EQ(settings.roomTransInfo, nullptr);
  EXPECT_EQ(settings.anchorTransInfo, nullptr);
  EXPECT_TRUE(settings.rtmpUrl.empty());
  EXPECT_TRUE(settings.signalServerUrl.empty());
  EXPECT_TRUE(settings.systemScreenShareDisplayName.empty());
}

// These are not the defaults of RTCSettingContext, which starts at 720 x 1280 and 24 fps; here it
// is 360 x 640 at 15 fps. The gopSize of 30 is again two seconds of video.
TEST(RtcParameterSettings, DefaultCaptureAndEncodeParameters) {
  RtcParameterSettings settings;
  EXPECT_EQ(settings.videoCaptureParams.videoWidth, 360);
  EXPECT_EQ(settings.videoCaptureParams.videoHeight, 640);
  EXPECT_EQ(settings.videoCaptureParams.videoFps, 15);
  // The encode parameters are a map that starts with the single key "video". The size is asserted
  // first because an empty map would make `at` throw.
  ASSERT_EQ(settings.videoEncodeParams.size(), 1u);
  const RtcVideoEncodeParams& video = settings.videoEncodeParams.at("video");
  EXPECT_EQ(video.videoWidth, 360);
  EXPECT_EQ(video.videoHeight, 640);
  EXPECT_EQ(video.videoFps, 15);
  EXPECT_EQ(video.gopSize, 30);
  EXPECT_EQ(video.videoBitrate, 800);
  EXPECT_EQ(video.videoMinBitrate, 200);
  EXPECT_EQ(video.videoCodecType, 0);
}

TEST(RtcParameterSettings, CaptureParamsAreCopiedButLivePushTargetsAreHeld) {
  RtcParameterSettings settings;
  RtcVideoBaseParams mine{30, 1280, 720};
  // Assignment copies the record, so changing `mine` to 5 fps afterwards leaves 30 in the
  // settings.
  settings.videoCaptureParams = mine;
  mine.videoFps = 5;
  EXPECT_EQ(settings.videoCaptureParams.videoFps, 30);

  auto target = std::make_shared<LiveServerInfo>();
  // Only the pointer is stored. A url written through `target` after the assignment shows up in
  // the settings, so whoever keeps the pointer can still change them.
  settings.roomTransInfo = target;
  target->url = "rtmp://push.example/live";
  EXPECT_EQ(settings.roomTransInfo->url, "rtmp://push.example/live");
}

}  // namespace
