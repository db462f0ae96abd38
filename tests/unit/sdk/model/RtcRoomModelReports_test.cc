/*
 * Drives a room model through its report calls and checks the JSON envelopes that reach the
 * fixture's sink, where each is kept with its numeric type. A test first puts state into the
 * model, such as the room id, handles, addresses or receive builders, then calls a report method
 * and reads the stored envelopes back. Statistics come from fixture files or hand-made records,
 * and receive builders are looked up by handle id. The closing tests cover the role-switch check
 * and what destroy stops, clears or keeps.
 */
#include <gtest/gtest.h>

#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"
#include "sdk/MirelRtcRoom/model/RTCNetworkDownState.h"
#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"
#include "unit/sdk/model/RtcRoomModelTestSupport.h"
#include "unit/sdk/stats/StatsFixtures.h"

namespace {

using namespace std::chrono_literals;

TEST(RtcRoomConstraints, VersionHasTwoBlanksBeforeTheBuildId) {
  EXPECT_EQ(RtcRoomConstraints::version(), "MRTC.iOS.SDK V3.3.0  84e1daf");
}

TEST_F(RtcRoomModelTest, EnvelopeNeedsARoomIdExceptForSli) {
  model_->reportRoomEventInfo(std::string("joined"));  // no room id yet: dropped
  model_->reportSLI(5, std::string("ENTER_BEGIN"), std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt);
  // One envelope after two calls: the room event was dropped, not queued, because setting the room
  // id below does not bring it back.
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].type, 3);
  EXPECT_FALSE(sent_[0].envelope.isMember("roomId"));

  model_->setRoomId(77);
  // An absent description does not drop the event; it is sent as an empty string, as the last
  // check shows.
  model_->reportRoomEventInfo(std::nullopt);
  model_->reportMessage(Json::Value(""), 1, Json::Value());                 // empty text: dropped
  model_->reportMessage(Json::Value(Json::objectValue), 1, Json::Value());  // a dictionary: sent
  // The SLI report, the room event and the dictionary message make three; the empty text added
  // nothing.
  ASSERT_EQ(sent_.size(), 3u);
  const Json::Value event = sent_[1].envelope;
  EXPECT_EQ(event["env"].asString(), "online");
  EXPECT_EQ(event["appId"].asString(), "app-1");
  EXPECT_EQ(event["userId"].asInt64(), 1001);
  EXPECT_EQ(event["roomId"].asInt64(), 77);
  // Simulated time stands still between the call and this check, so the two readings can be
  // compared exactly.
  EXPECT_EQ(event["timestamp"].asUInt64(), clock_->WallTimeMillis());
  EXPECT_FALSE(event.isMember("version"));
  EXPECT_EQ(event["message"]["roomEvent"]["userName"].asString(), "alice");
  EXPECT_EQ(event["message"]["roomEvent"]["eventDescription"].asString(), "");
}

TEST_F(RtcRoomModelTest, DeviceInfoCarriesTheJoinStartTime) {
  model_->setRoomId(77);
  // The device report takes its envelope timestamp from this field instead of the current time, so
  // 1234 must come back unchanged.
  model_->roomData->startJoinTime = 1234;
  model_->reportDeviceInfo();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].type, 0);
  EXPECT_EQ(sent_[0].envelope["timestamp"].asUInt64(), 1234u);
  const Json::Value info = sent_[0].envelope["message"]["deviceInfo"];
  EXPECT_EQ(info["sdkVersion"].asString(), RtcRoomConstraints::version());
  EXPECT_NE(info["device"].asString(), "");
  EXPECT_NE(info["device"].asString(), "iPhone Simulator");
  EXPECT_FALSE(info.isMember("clientIp"));  // no statistics yet
}

TEST_F(RtcRoomModelTest, ErrorReportFieldsAndMissingServer) {
  model_->setRoomId(77);
  model_->roomData->localIp = "192.168.1.20";
  // The dictionary is optional and starts out empty, so it has to be created before an entry can
  // be written through it.
  model_->roomData->mediaServerIpDict.emplace();
  (*model_->roomData->mediaServerIpDict)[10] = "203.0.113.7";
  model_->reportErrorInfoToServer(5, 10, 555, 203, "MEDIA_CHANNEL_CONNECTION_LOST", std::nullopt);
  // Handle 11 has no entry in the server dictionary. The report still goes out, with serverIp left
  // out instead of sent empty, and this time with a value of 3.
  model_->reportErrorInfoToServer(5, 11, 555, 440, "HANG_UP", 3);
  ASSERT_EQ(sent_.size(), 2u);
  const Json::Value first = sent_[0].envelope;
  EXPECT_EQ(first["message"].asString(), "MEDIA_CHANNEL_CONNECTION_LOST");
  EXPECT_EQ(first["version"].asString(), RtcRoomConstraints::version());
  EXPECT_EQ(first["serverIp"].asString(), "203.0.113.7");
  EXPECT_EQ(first["clientIp"].asString(), "192.168.1.20");
  EXPECT_FALSE(first.isMember("value"));
  EXPECT_FALSE(sent_[1].envelope.isMember("serverIp"));
  EXPECT_EQ(sent_[1].envelope["value"].asInt64(), 3);
  // The switch is read at each call, so turning it off on a live model stops the next report and
  // the count stays at two.
  model_->roomData->isEnableErrorInfoReport = false;
  model_->reportErrorInfoToServer(5, 10, 555, 203, "x", std::nullopt);
  EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(RtcRoomModelTest, QualityReportOfThePublisher) {
  model_->setRoomId(77);
  // With the microphone off, the sender part has to report mute as 1.
  model_->clientData->isEnableMicphone = false;
  model_->reportCommunicaitonQualityInfo(LoadStatsFixture("publisher_t0.json"));
  // The checks on rates below read the second report, whose sample is taken one simulated second
  // after the first.
  clock_->AdvanceBy(1s);
  model_->reportCommunicaitonQualityInfo(LoadStatsFixture("publisher_t1.json"));
  // Addresses known: the device report goes out once.
  ASSERT_EQ(OfType(0).size(), 1u);
  EXPECT_EQ(OfType(0)[0].envelope["message"]["deviceInfo"]["clientIp"].asString(), "192.168.1.20");
  EXPECT_EQ(model_->roomData->localIp, std::optional<std::string>("192.168.1.20"));
  auto quality = OfType(2);
  // Both calls yield a quality report, although the device report went out just once.
  ASSERT_EQ(quality.size(), 2u);
  const Json::Value info = quality[1].envelope["message"]["communicationQualityInfo"];
  EXPECT_EQ(info["duration"].asInt(), 5);
  const Json::Value sender = info["senderQualityInfo"];
  EXPECT_EQ(sender["bitrate"].asInt64(), 1600);
  EXPECT_EQ(sender["abps"].asInt64(), 32);
  EXPECT_EQ(sender["packetloss"].asUInt(), 30u);
  EXPECT_EQ(sender["aLostRate"].asUInt(), 20u);
  EXPECT_EQ(sender["mute"].asInt(), 1);
  EXPECT_EQ(sender["resolution"].asString(), "640*360");
  EXPECT_TRUE(info["resourceUsageInfo"].isMember("appCpuUsage"));
  // No receive builder was stored, so the receiver list is absent, not an empty array.
  EXPECT_FALSE(info.isMember("receiverQualityInfoList"));
}

TEST_F(RtcRoomModelTest, QualityReportWithoutSendingOrReceivingSendsNothing) {
  model_->setRoomId(77);
  model_->reportCommunicaitonQualityInfo({});
  EXPECT_TRUE(OfType(2).empty());
}

TEST_F(RtcRoomModelTest, WeakNetworkReportKeepsItsFieldPairing) {
  model_->setRoomId(77);
  // The tests that store receive builders call initSLI first.
  model_->initSLI();
  model_->setPublisherHandleId(100);
  auto receiver = MirelRtcRTCStatsBuilder::initWithHandleId(300);
  receiver->parseStatsArray(LoadStatsFixture("subscriber_t0.json"));
  model_->setRecvStatsBuilder(300, receiver);
  model_->reportAntiWeakInfo(LoadStatsFixture("publisher_t0.json"));
  auto weak = OfType(5);
  ASSERT_EQ(weak.size(), 1u);
  const Json::Value message = weak[0].envelope["message"];
  // "estBw" is the target encoder rate, "sentTargetBitRate" the available send bandwidth.
  EXPECT_EQ(message["sdInfo"]["estBw"].asInt(), 900);            // "900Kbps"
  // The leading whole number of the text is kept and the unit is dropped, so the two fields cannot
  // be compared with each other as numbers.
  EXPECT_EQ(message["sdInfo"]["sentTargetBitRate"].asInt(), 1);  // "1.50Mbps"
  EXPECT_EQ(message["sdInfo"]["sentRtt"].asInt(), 23);
  const Json::Value recv = message["recvInfo"];
  ASSERT_EQ(recv.size(), 2u);  // SSRC 1111 and 3333
  EXPECT_EQ(recv[0]["packetloss"].asUInt(), 25u);
  EXPECT_EQ(recv[0]["feedId"].asString(), "");
  EXPECT_EQ(recv[0]["downlinkDelay"].asString(), "35");
  EXPECT_EQ(recv[0]["resolution"].asString(), "640*360");
  EXPECT_EQ(recv[1]["packetloss"].asUInt(), 0u);  // nothing received
  EXPECT_EQ(message["sysInfo"]["gatewayRtt"].asInt(), 0);
}

TEST_F(RtcRoomModelTest, ReceiveLossRateIsTheWorstReceivedVideo) {
  EXPECT_EQ(model_->getRecvLostRate(), 0);  // no receive builders
  model_->initSLI();
  model_->setPublisherHandleId(100);
  auto add = [&](int64_t handle, const char* ssrc, const char* received, const char* lost) {
    // The call returns the builder that is in the table. For a handle already present that is the
    // earlier one, so SSRC 3 and 4 below end up in the same builder for 301.
    auto builder = model_->addRecvStatsBuilder(handle, MirelRtcRTCStatsBuilder::initWithHandleId(handle));
    builder->parseStatsReport({"ssrc",
                               std::string("ssrc_") + ssrc + "_recv",
                               0,
                               {{"mediaType", "video"},
                                {"ssrc", ssrc},
                                {"packetsReceived", received},
                                {"packetsLost", lost}}},
                              false);
  };
  add(300, "1", "40", "3");
  // The rate is lost × 100 / received in whole numbers: 3 × 100 / 40 = 7.5, cut to 7. The divisor
  // is the received count alone, without the lost packets.
  EXPECT_EQ(model_->getRecvLostRate(), 7);
  // Handle 100 is the publisher's; its 9 of 10 would give 90 and hide every other stream if it
  // were counted.
  add(100, "2", "10", "9");  // the publisher's own builder does not count
  EXPECT_EQ(model_->getRecvLostRate(), 7);
  // A stream with nothing received has no usable divisor and must not affect the maximum.
  add(301, "3", "0", "5");
  add(301, "4", "30000000000000000", "3000000000000000");  // no overflow of lost × 100
  // 3 × 10^15 lost against 3 × 10^16 received gives 10, which now beats the 7 of handle 300.
  EXPECT_EQ(model_->getRecvLostRate(), 10);
}

TEST_F(RtcRoomModelTest, RoleSwitchPrecheck) {
  std::vector<std::pair<int, std::string>> errors;
  auto onError = [&](int code, const std::string& m) { errors.emplace_back(code, m); };
  // Each refusal below is followed by removing its cause, so the next call gets as far as the next
  // condition.
  model_->settings->setRoleType(1);
  model_->settings->setEnablePruneSignal(true);
  EXPECT_FALSE(model_->checkMaybeSwitchRole(1, onError));
  model_->settings->setSwitchRoleIng(true);
  EXPECT_FALSE(model_->checkMaybeSwitchRole(2, onError));
  model_->settings->setSwitchRoleIng(false);
  model_->settings->setEnablePruneSignal(false);
  EXPECT_FALSE(model_->checkMaybeSwitchRole(2, onError));
  model_->settings->setEnablePruneSignal(true);
  model_->clientData->signalChannelMode = 2;
  EXPECT_FALSE(model_->checkMaybeSwitchRole(2, onError));
  model_->clientData->signalChannelMode = 0;
  EXPECT_TRUE(model_->checkMaybeSwitchRole(2, onError));
  const std::vector<std::pair<int, std::string>> expected = {
      {508, "current roleType equal input roleType"},
      {508, "current is switch-ing"},
      {508, "cfg.enablePruneSignal = false"},
      {508, "cfg.signalChannelMode = RTC_SIGNAL_CHANNEL_MODE_UDP"}};
  // Comparing the whole list shows that each refusal called back exactly once, in call order, and
  // that the accepted switch called back not at all.
  EXPECT_EQ(errors, expected);
}

class CountingDownState : public RTCNetworkDownState {
 public:
  // Replaces the real reset with a counter, so the test can tell whether destroy resets the
  // records before dropping its table.
  void reset() override { ++resets; }
  int resets = 0;
};

TEST_F(RtcRoomModelTest, DestroyStopsEveryTimerAndReleasesTheRecords) {
  auto fresh = MakeModel(true);
  fresh->destroy();  // tables never created: nothing to do, nothing fails

  int fired = 0;
  // All these timers share one counter, so a single survivor is enough to make the final check
  // fail.
  auto timer = [&] { return RTCTimerProxy::initWithInterval(0.5, true, [&] { ++fired; }); };
  model_->initSLI();
  model_->statsTimerQISend = timer();
  model_->statsTimerDI = timer();
  model_->audioVITimer = timer();
  model_->timerProxyE2EDelay = timer();
  model_->audioLevelTimer.emplace();
  (*model_->audioLevelTimer)[1] = timer();
  (*model_->statsTimerQIRecvDict)[300] = timer();
  (*model_->timerDownStateRecvDict)[300] = timer();
  auto state = std::make_shared<CountingDownState>();
  model_->userIdNetDownStateMap.emplace();
  (*model_->userIdNetDownStateMap)[5] = state;
  model_->onSubscribeStart(5);
  // Holding the tracker here keeps it alive after destroy empties the map, so its timer can still
  // be inspected.
  auto remote = model_->statsSLIRemote.at(5);

  RtcRoomModel::releaseTimerInDict(model_->statsTimerQIRecvDict, 300);
  EXPECT_EQ(model_->statsTimerQIRecvDict->count(300), 1u);  // invalidated, left in place
  model_->destroy();
  // Time has to move after destroy; otherwise a timer left running would go unnoticed.
  Advance(10000ms);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(model_->statsTimerQIRecvDict);
  EXPECT_FALSE(model_->timerDownStateRecvDict);
  EXPECT_FALSE(model_->audioLevelTimer);
  EXPECT_FALSE(model_->statsBuilderRecvDict());
  EXPECT_FALSE(model_->userIdNetDownStateMap);
  EXPECT_EQ(state->resets, 1);
  EXPECT_TRUE(model_->statsSLIRemote.empty());
  EXPECT_FALSE(remote->statsTimer);
  ASSERT_TRUE(model_->statsSLIPush);  // kept, but released
  EXPECT_FALSE(model_->statsSLIPush->statsTimer);
}

}  // namespace
