/*
 * Checks a client record around a login: its defaults, how settings are written into it, and how
 * copy() gives a session a snapshot of its own. updateRtcParamsSettings is the central step,
 * spreading one settings object over the record, the RTCSettingContext and the shared audio
 * session. A default settings object differs from a new record's own defaults, so what a copy
 * holds depends on whether settings were applied before it was taken.
 */
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"

#include <gtest/gtest.h>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"
#include "unit/sdk/config/RtcStateLogCapture.h"

namespace {

// Sets the wss default because a new record has an empty signal URL, and the tests on URL choice
// need a wss address to keep or replace.
std::shared_ptr<RtcRoomClientData> NewRecord() {
  auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("tok"));
  data->setSignalUrl(RtcRoomClientData::defaultWebSocketSignalUrl());
  return data;
}

TEST(RtcRoomClientData, DefaultsAfterConstruction) {
  auto d = RtcRoomClientData::initSDKWithAppID("app-1", std::nullopt);
  EXPECT_EQ(d->appId, "app-1");
  // A missing token becomes "notoken", while an empty one stays empty; the two cases must remain
  // distinct.
  EXPECT_EQ(d->tokenStr, "notoken");
  EXPECT_EQ(RtcRoomClientData::initSDKWithAppID("a", std::string())->tokenStr, "");
  EXPECT_EQ(d->audioSampleRate, 48000);
  EXPECT_EQ(d->audioBitrate, -1);
  EXPECT_EQ(d->audioBitrateMode, 1);
  EXPECT_EQ(d->audioChannelTransport, 0);
  EXPECT_EQ(d->audioJitterBufferSize, 300);
  EXPECT_EQ(d->palyoutDealyAudioOnly, -1);
  // The default has to lie outside the real values, since a complexity of 0 is a setting that
  // produces its own field trial.
  EXPECT_EQ(d->audioCodeComplex, -1);
  EXPECT_TRUE(d->enableRecord);
  EXPECT_EQ(d->roomState, 0);
  EXPECT_EQ(d->qualityMonitorEnv, "online");
  // Joined with &&, so one flag that is off fails the check; the next one uses || so that one flag
  // that is on fails it.
  EXPECT_TRUE(d->isEnableStatsReportServer && d->isEnableReportWatchSli && d->isEnableMultiStream &&
              d->isEnableHighProfile && d->isEnableMicphone && d->isEnableCamera &&
              d->isEnableAGC && d->isEnableANS && d->isEnableFec && d->enableFlexfec &&
              d->isHostApp);
  EXPECT_FALSE(d->isEnableVBR || d->isIgnoreUnknownSEI || d->isEnableDebugLog || d->enableLogPost ||
               d->isEnableNetworkQuality || d->enableAutoReconnect || d->isEnableDataChannel ||
               d->enablePruneSignal || d->enablePlayStereo);
  // The largest signed 32-bit value, held until a positive id is configured.
  EXPECT_EQ(d->systemScreenShareUserId, 2147483647);
  EXPECT_EQ(d->currentSystemScreenUid, 0);
  EXPECT_EQ(d->subscribeCount, 4);
  EXPECT_EQ(d->audioLevelTopCount, 0);
  EXPECT_EQ(d->signalChannelMode, 0);
  EXPECT_EQ(d->keyExchangeMethod, 1);
  EXPECT_EQ(d->degradationPreference, "MAINTAIN_FRAMERATE");
  EXPECT_TRUE(d->signalUrl().empty());
  // The id is held to a range and not to one value: 10000 plus 0 to 32767, which makes 42767 the
  // upper end.
  EXPECT_GE(d->kcpChannelConv, 10000);
  EXPECT_LE(d->kcpChannelConv, 42767);
}

TEST(RtcRoomClientData, KcpConversationIdStaysInItsRange) {
  // One record could land in range by luck, so 200 are built.
  for (int i = 0; i < 200; ++i) {
    int32_t conv = RtcRoomClientData::initSDKWithAppID("a", std::nullopt)->kcpChannelConv;
    ASSERT_GE(conv, 10000);
    ASSERT_LE(conv, 42767);
  }
}

TEST(RtcRoomClientData, CopyEqualsTheSourceExceptEnableRecord) {
  auto source = NewRecord();
  source->updateUserId(77, "nick", "room");
  source->mediaServerIp = "10.1.1.1";
  source->roomState = 3;
  // Held by pointer, so source and copy refer to one LiveServerInfo and a change to that object is
  // seen through both.
  source->roomTransInfo = std::make_shared<LiveServerInfo>("rtmp://r", true, false, "");
  auto copy = source->copy();
  // The source has this on by default; copying turns it off.
  EXPECT_FALSE(copy->enableRecord);
  // The id is carried over, not drawn anew as it would be for a freshly built record.
  EXPECT_EQ(copy->kcpChannelConv, source->kcpChannelConv);
  EXPECT_EQ(copy->userId, 77);
  EXPECT_EQ(copy->nickName, "nick");
  EXPECT_EQ(copy->roomName, "room");
  EXPECT_EQ(copy->tokenStr, "tok");
  EXPECT_EQ(copy->signalUrl(), source->signalUrl());
  EXPECT_EQ(copy->mediaServerIp, "10.1.1.1");
  EXPECT_EQ(copy->roomState, 3);
  EXPECT_EQ(copy->subscribeCount, 4);
  EXPECT_EQ(copy->audioJitterBufferSize, 300);
  EXPECT_EQ(copy->systemScreenShareUserId, 2147483647);
  EXPECT_EQ(copy->roomTransInfo, source->roomTransInfo);  // shared, as the source holds it
  EXPECT_TRUE(copy->copy()->isEnableFec);
}

TEST(RtcRoomClientData, CopyIsIndependentOfLaterChangesToTheSource) {
  auto source = NewRecord();
  source->updateUserId(1, "before", "room-a");
  auto copy = source->copy();

  // The source is changed after the copy in three ways: through its setters, through its public
  // fields and through a full settings update. None of them may show in the copy.
  source->updateUserId(2, "after", "room-b");
  source->updateToken("new-token");
  source->setSignalUrl("wss://other.example/janus");
  source->roomState = 5;
  source->subscribeCount = 9;
  RtcParameterSettings settings;
  settings.signalChannelMode = 1;
  settings.audioSampleRate = 16000;
  settings.hasData = true;
  RTCSettingContext context;
  source->updateRtcParamsSettings(settings, context);

  EXPECT_EQ(copy->userId, 1);
  EXPECT_EQ(copy->nickName, "before");
  EXPECT_EQ(copy->roomName, "room-a");
  EXPECT_EQ(copy->tokenStr, "tok");
  EXPECT_EQ(copy->signalUrl(), RtcRoomClientData::defaultWebSocketSignalUrl());
  EXPECT_EQ(copy->roomState, 0);
  EXPECT_EQ(copy->subscribeCount, 4);
  EXPECT_EQ(copy->signalChannelMode, 0);
  EXPECT_EQ(copy->audioSampleRate, 48000);
  EXPECT_FALSE(copy->isEnableDataChannel);

  // And the other way round: the session writes its copy only.
  copy->roomState = 2;
  // Building the URL can write to the record it is called on, as it replaces the signal URL in
  // modes 1 and 2, so a session does this on its copy.
  copy->buildServerUrl(false);
  EXPECT_EQ(source->roomState, 5);
}

TEST(RtcRoomClientData, UpdateFillsTheContextAndTheRecord) {
  // Must exist before the update runs, so that the message about screen parameters is captured.
  RtcStateLogCapture log;
  auto data = NewRecord();
  RTCSettingContext context;
  RtcParameterSettings s;
  s.hasAudio = false;
  s.hasRemoteVideo = false;
  s.videoCaptureParams = {30, 1920, 1080};
  s.audioCodecType = 4;
  s.isEnableVideoPullDemote = true;
  s.isAutoPublish = false;
  s.videoBgPushMode = 2;
  s.enableLogQualityMonitor = true;
  s.isOnlineMode = false;
  RtcVideoEncodeParams screen;
  screen.videoCodecType = 4;
  // The map is keyed by stream: "video_screen" feeds screenEncodeParams and "video" feeds
  // videoEncodeParams. No "video" entry is added here, yet a minimum bitrate of 200 is read below,
  // so a new settings object already brings one.
  s.videoEncodeParams["video_screen"] = screen;
  s.audioSampleRate = 16000;
  s.playoutDelayAudioOnly = 80;
  s.isSoftNsEnable = true;
  s.keyExchangeMethod = 2;
  s.subscribeMode = 2;
  s.enableBeauty = true;
  data->updateRtcParamsSettings(s, context);

  EXPECT_FALSE(context.hasAudio());
  EXPECT_FALSE(context.hasRemoteVideo());
  EXPECT_EQ(context.videoCaptureParams(), (RtcVideoBaseParams{30, 1920, 1080}));
  EXPECT_EQ(context.audioCodecType(), 4);
  EXPECT_TRUE(context.isVideoPullDemote());
  EXPECT_FALSE(context.isAutoPublish());
  EXPECT_EQ(context.videoBgPushMode(), 2);
  EXPECT_TRUE(context.logQualityMonitor());
  EXPECT_FALSE(context.isOnlineMode());
  ASSERT_TRUE(context.videoEncodeParams());
  EXPECT_EQ(context.videoEncodeParams()->videoMinBitrate, 200);
  ASSERT_TRUE(context.screenEncodeParams());
  EXPECT_EQ(context.screenEncodeParams()->videoCodecType, 4);
  EXPECT_TRUE(log.contains("setupEncodeParams add screen params"));

  EXPECT_EQ(data->audioSampleRate, 16000);
  EXPECT_EQ(data->palyoutDealyAudioOnly, 80);
  EXPECT_TRUE(data->isSoftNSEnabel);
  EXPECT_EQ(data->keyExchangeMethod, 2);
  EXPECT_EQ(data->subscribeMode, 2);
  EXPECT_TRUE(data->enableBeauty);
  // The update chose no other signalling mode, so the wss URL is kept.
  EXPECT_EQ(data->signalUrl(), RtcRoomClientData::defaultWebSocketSignalUrl());

  // A missing "video" entry clears the context's encode parameters.
  s.videoEncodeParams.clear();
  // Static, and given just the settings and the context, so it can run again without the record.
  // An absent entry overwrites: the context held both sets of parameters and now loses both.
  RtcRoomClientData::setupEncodeParams(s, context);
  EXPECT_FALSE(context.videoEncodeParams());
  EXPECT_FALSE(context.screenEncodeParams());
}

TEST(RtcRoomClientData, PrunedModeForcesDataChannelsAndModesPickDefaultUrls) {
  RTCSettingContext context;
  RtcParameterSettings s;
  s.enablePruneSignal = true;
  // Asks for no data channel, but pruning outranks it.
  s.hasData = false;
  auto pruned = NewRecord();
  pruned->updateRtcParamsSettings(s, context);
  EXPECT_TRUE(pruned->isEnableDataChannel);

  RtcParameterSettings udp;
  udp.signalChannelMode = 2;
  RTCSettingContext context2;
  auto notPruned = NewRecord();
  notPruned->updateRtcParamsSettings(udp, context2);
  // rfind with position 0 finds a match only at the start, so this tests for a prefix. Mode 2
  // without pruning leaves the wss URL in place during the update.
  EXPECT_EQ(notPruned->signalUrl().rfind("wss://", 0), 0u);  // the URL builder replaces it later
  // With pruning on as well, the update itself swaps in the udp default.
  udp.enablePruneSignal = true;
  notPruned->updateRtcParamsSettings(udp, context2);
  EXPECT_EQ(notPruned->signalUrl(), RtcRoomClientData::defaultUdpSignalUrl());

  RtcParameterSettings quic;
  quic.signalChannelMode = 1;
  auto q = NewRecord();
  // Mode 1 needs no pruning for the swap.
  q->updateRtcParamsSettings(quic, context2);
  EXPECT_EQ(q->signalUrl(), RtcRoomClientData::defaultQuicSignalUrl());
  // A quic address already fits mode 1, so the second update must leave it alone.
  q->setSignalUrl("quic://media.example:9000");
  q->updateRtcParamsSettings(quic, context2);
  EXPECT_EQ(q->signalUrl(), "quic://media.example:9000");
}

TEST(RtcRoomClientData, ScreenShareUserAndLivePushTargets) {
  RTCSettingContext context;
  auto data = NewRecord();
  RtcParameterSettings s;
  // Ids of 0 and -4 both end up as 2147483647, while 5 is taken as given.
  s.systemScreenShareUserId = 0;
  data->updateRtcParamsSettings(s, context);
  EXPECT_EQ(data->systemScreenShareUserId, 2147483647);
  s.systemScreenShareUserId = -4;
  data->updateRtcParamsSettings(s, context);
  EXPECT_EQ(data->systemScreenShareUserId, 2147483647);
  s.systemScreenShareUserId = 5;
  data->updateRtcParamsSettings(s, context);
  EXPECT_EQ(data->systemScreenShareUserId, 5);

  s.anchorTransInfo = std::make_shared<LiveServerInfo>("rtmp://anchor", false, false, "");
  s.roomTransInfo = std::make_shared<LiveServerInfo>();  // not enabled
  data->updateRtcParamsSettings(s, context);
  EXPECT_EQ(data->anchorTransInfo, s.anchorTransInfo);
  EXPECT_EQ(data->roomTransInfo, nullptr);
  // The record holds this same object, so the flag goes false there too. It has to be cleared
  // before the settings drop their pointer. The update then finds a null target and skips it,
  // leaving the record's old one in place.
  s.anchorTransInfo->isEnable = false;
  s.anchorTransInfo = nullptr;
  data->updateRtcParamsSettings(s, context);
  EXPECT_NE(data->anchorTransInfo, nullptr);  // a missing target leaves the record's
}

TEST(RtcRoomClientData, AudioFrameExportLastEnabledSwitchWins) {
  // The switches rank record, playout, mix, and a later one overrides an earlier one: record with
  // playout gives 1001, not 1000, and mix gives 1003 with or without playout.
  struct Case {
    bool record, playout, mix;
    int expected;
  } cases[] = {{true, false, false, 1000},
               {false, true, false, 1001},
               {true, true, false, 1001},
               {true, true, true, 1003},
               {true, false, true, 1003}};
  MCloudRTCAudioSession& session = MCloudRTCAudioSession::sharedInstance();
  for (const Case& c : cases) {
    // The session is a singleton, so it is cleared for each row. Otherwise the third row, which
    // expects 1001 like the second, could pass on the value left behind.
    session.setAudioFrameType(0);
    RtcParameterSettings s;
    s.isExportAudioRecord = c.record;
    s.isExportAudioPlayout = c.playout;
    s.isExportAudioRecordPlayoutMix = c.mix;
    RTCSettingContext context;
    NewRecord()->updateRtcParamsSettings(s, context);
    EXPECT_EQ(session.audioFrameType(), c.expected);
  }
  // With no export switch on, the type must stay at 0, which is also the state left for later
  // tests.
  session.setAudioFrameType(0);
  RtcParameterSettings none;
  RTCSettingContext context;
  NewRecord()->updateRtcParamsSettings(none, context);
  EXPECT_EQ(session.audioFrameType(), 0);
}

// Where the settings object and the configuration disagree, a login sees the configuration's own
// default until settings are applied, and the settings' value afterwards.
TEST(RtcRoomClientData, LoginValuesWithAndWithoutSettings) {
  auto plain = NewRecord()->copy();
  EXPECT_FALSE(plain->enableAutoReconnect);
  EXPECT_EQ(plain->subscribeCount, 4);
  EXPECT_EQ(plain->audioJitterBufferSize, 300);
  EXPECT_TRUE(plain->isEnableReportWatchSli);
  EXPECT_EQ(plain->audioLevelTopCount, 0);
  EXPECT_EQ(plain->palyoutDealyAudioOnly, -1);

  auto facade = NewRecord();
  // Default settings are not neutral. Applying them moves subscribeCount from 4 to 0, the jitter
  // buffer from 300 to 0, audioLevelTopCount from 0 to 3 and the audio-only playout delay from -1
  // to 0.
  RtcParameterSettings defaults;
  RTCSettingContext context;
  facade->updateRtcParamsSettings(defaults, context);
  // Taken after the update; an earlier copy would still hold the record's own defaults.
  auto applied = facade->copy();
  EXPECT_TRUE(applied->enableAutoReconnect);
  EXPECT_EQ(applied->subscribeCount, 0);
  EXPECT_EQ(applied->audioJitterBufferSize, 0);
  EXPECT_FALSE(applied->isEnableReportWatchSli);
  EXPECT_EQ(applied->audioLevelTopCount, 3);
  EXPECT_EQ(applied->palyoutDealyAudioOnly, 0);
}

}  // namespace
