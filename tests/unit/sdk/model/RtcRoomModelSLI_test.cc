/*
 * Exercises the trackers that onSubscribeStart creates per user and whose intervals close every
 * 5000 ms. Hooks on the model, such as isVideoReceivedPauseStart, leave their work to the main
 * queue, so tests pump it before looking at results, while calls on a tracker itself act at once.
 * A close sends a type 3 SLI report, and a value beyond its limit also goes out as a type 4 error
 * with a code from 7001 to 7004. A stall still open at a close is cut there and continues in the
 * next interval. Login failures use code 7000 and wait for a room id or for destroy.
 */
#include <gtest/gtest.h>

#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "unit/sdk/config/RtcStateLogCapture.h"
#include "unit/sdk/model/RtcRoomModelTestSupport.h"

namespace {

using namespace std::chrono_literals;

Json::Value Array(std::initializer_list<int64_t> values) {
  Json::Value out(Json::arrayValue);
  // The cast stores signed integers. Json::Value equality compares the type of each element as
  // well as its number, so the reports must hold signed values too.
  for (int64_t v : values) out.append(Json::Int64(v));
  return out;
}

TEST_F(RtcRoomModelTest, EndToEndDelayAbove400MsIsReportedAsBad) {
  model_->setRoomId(77);
  model_->onSubscribeStart(5);
  auto info = model_->statsSLIRemote.at(5);
  info->handleId = 9001;
  // 400 is the last accepted delay: this interval sends its SLI report without an error, and 401
  // in the next one raises 7003.
  info->e2eDelay = 400;
  Advance(5000ms);
  EXPECT_TRUE(ErrorValues(7003).empty());
  ASSERT_EQ(SliReports().size(), 1u);
  EXPECT_EQ(SliReports()[0]["e2eDelay"]["duration"].asInt64(), 400);
  EXPECT_EQ(SliReports()[0]["feedId"].asInt64(), 5);
  EXPECT_EQ(OfType(3)[0].envelope["version"].asString(), "v1");

  info->e2eDelay = 401;
  Advance(5000ms);
  EXPECT_EQ(ErrorValues(7003), std::vector<int64_t>{401});
  const Json::Value error = OfType(4)[0].envelope;
  EXPECT_EQ(error["message"].asString(), "BAD_END_TO_END_DELAY");
  EXPECT_EQ(error["feedId"].asInt64(), 5);
  EXPECT_EQ(error["handleId"].asInt64(), 9001);
  EXPECT_EQ(error["sessionId"].asInt64(), 555);
  EXPECT_EQ(error["roomId"].asInt64(), 77);
}

TEST_F(RtcRoomModelTest, FirstFrameLaterThan3500MsIsReportedOnce) {
  model_->setRoomId(77);
  model_->onSubscribeStart(5);
  model_->onSubscribeStart(6);
  // The clock moves without running the queue, so user 5's first frame arrives at exactly 3500 ms,
  // the last time that is not an error. User 6 follows at 3501.
  clock_->AdvanceBy(3500ms);
  model_->isFirstFrameReceived(5, 640, 360);
  Pump();
  EXPECT_TRUE(ErrorValues(7004).empty());
  clock_->AdvanceBy(1ms);
  model_->isFirstFrameReceived(6, 640, 360);
  Pump();
  EXPECT_EQ(ErrorValues(7004), std::vector<int64_t>{3501});

  // The next close reports the first frame once with its time, then once more without it.
  Advance(1499ms);
  auto sli = SliReports();
  ASSERT_EQ(sli.size(), 2u);
  std::vector<int64_t> ff;
  for (const auto& r : sli) ff.push_back(r["ffDelay"]["duration"].asInt64());
  // Both trackers close at the same moment; sorting keeps the check independent of which one
  // reports first.
  std::sort(ff.begin(), ff.end());
  EXPECT_EQ(ff, (std::vector<int64_t>{3500, 3501}));
}

TEST_F(RtcRoomModelTest, VideoStallAcrossAnIntervalCloseIsCountedOnce) {
  model_->setRoomId(77);
  model_->onSubscribeStart(5);
  auto info = model_->statsSLIRemote.at(5);
  // Timeline: the pause is announced at 2000 and dated back to 1400. The close at 5000 books 3600
  // ms and lets the stall run on from there, and the stop at 7500 books the other 2500.
  Advance(2000ms);
  model_->isVideoReceivedPauseStart(5);  // the stall began 600 ms before the renderer said so
  model_->isVideoReceivedPauseStart(5);  // a second start keeps the first
  Pump();
  Advance(3000ms);  // interval close at 5000: 3600 ms of stall so far
  EXPECT_EQ(ErrorValues(7002), std::vector<int64_t>{3600});
  ASSERT_EQ(SliReports().size(), 1u);
  EXPECT_EQ(SliReports()[0]["vstuck"]["durations"], Array({3600}));

  Advance(2500ms);
  model_->isVideoReceivedPauseStop(5);
  Pump();
  EXPECT_EQ(ErrorValues(7002), (std::vector<int64_t>{3600, 2500}));
  EXPECT_EQ(info->vStuckTotalMs, 6100u);  // from 1400 to 7500, nothing twice
  model_->isVideoReceivedPauseStop(5);    // no stall open: nothing more
  Pump();
  EXPECT_EQ(ErrorValues(7002).size(), 2u);
  // This reaches the second close at 10000, whose report holds just the part of the stall after
  // 5000.
  Advance(2500ms);
  ASSERT_EQ(SliReports().size(), 2u);
  EXPECT_EQ(SliReports()[1]["vstuck"]["durations"], Array({2500}));
}

TEST_F(RtcRoomModelTest, StallStartNeverReachesBackBeforeTheLastClose) {
  model_->onSubscribeStart(5);
  auto info = model_->statsSLIRemote.at(5);
  Advance(5000ms);
  uint64_t close = info->nowMs();
  Advance(300ms);
  // At 5300 the usual 600 ms step back would give 4700, inside the interval already reported. The
  // start is therefore held at the close, 5000, or that time would count twice.
  info->recordVideoPauseStart();
  EXPECT_EQ(info->tsVidoePlayPauseStart, close);
  info->recordVideoPauseStop();
  Advance(1700ms);
  info->recordVideoPauseStart();
  // The pause now begins at 7000, so stepping back to 6400 stays after the close and the full 600
  // ms apply.
  EXPECT_EQ(info->tsVidoePlayPauseStart, info->nowMs() - 600);
}

TEST_F(RtcRoomModelTest, ShortAudioStallAtACloseIsNotRecorded) {
  RtcStateLogCapture log;
  model_->onSubscribeStart(5);
  auto info = model_->statsSLIRemote.at(5);
  Advance(4850ms);
  // Writing the field directly avoids the step back that the pause hook applies, which makes the
  // stall exactly 150 ms long at the close.
  info->tsAudioPlayPauseStart = info->nowMs();  // 150 ms before the close
  Advance(150ms);
  EXPECT_TRUE(log.contains("audio playout pause error"));
  EXPECT_TRUE(ErrorValues(7001).empty());
  // The stall is logged but adds nothing to the total, and the part before the close is not
  // carried over.
  EXPECT_EQ(info->aStuckTotalMs, 0u);
  EXPECT_EQ(info->tsAudioPlayPauseStart, info->nowMs());  // restarted at the close
}

TEST_F(RtcRoomModelTest, AudioPauseEndReportsEveryUserWithAnOpenPause) {
  model_->setRoomId(77);
  for (int64_t user : {1, 2, 3}) model_->onSubscribeStart(user);
  Advance(1000ms);
  model_->isAudioPlayPauseStart();
  Pump();
  // Closing user 1's pause at once leaves a 200 ms stall, the step back alone, which is too short
  // for an error.
  model_->statsSLIRemote.at(1)->recordAudioPauseStop();  // user 1 has none open any more
  Advance(500ms);
  model_->isAudioPlayPauseStop();
  Pump();
  std::vector<int64_t> feeds;
  for (const auto& s : OfType(4)) {
    if (s.envelope["code"].asInt64() == 7001) feeds.push_back(s.envelope["feedId"].asInt64());
  }
  EXPECT_EQ(feeds, (std::vector<int64_t>{2, 3}));
  // The pause lasted 500 ms and its start is dated back by 200 ms, which makes 700 for each user.
  EXPECT_EQ(ErrorValues(7001), (std::vector<int64_t>{700, 700}));
}

TEST_F(RtcRoomModelTest, LoginFailureErrorWaitsForTheRoomId) {
  model_->setPublisherHandleId(4242);
  model_->reportSLILoginFailed(0);
  Pump();
  // The SLI report goes without a room id; the error report waits.
  ASSERT_EQ(OfType(3).size(), 1u);
  EXPECT_FALSE(OfType(3)[0].envelope.isMember("roomId"));
  EXPECT_EQ(SliReports()[0]["loginEvent"]["type"].asString(), "ENTER_FAILED");
  EXPECT_TRUE(OfType(4).empty());
  // Setting the room id sends the waiting error within the call itself; no pump is needed, and the
  // error carries the new id.
  model_->setRoomId(88);
  ASSERT_EQ(OfType(4).size(), 1u);
  const Json::Value error = OfType(4)[0].envelope;
  EXPECT_EQ(error["code"].asInt64(), 7000);
  EXPECT_EQ(error["message"].asString(), "ENTER_FAILED");
  EXPECT_EQ(error["roomId"].asInt64(), 88);
  EXPECT_EQ(error["feedId"].asInt64(), 0);
  // With no subscribed user behind the error, feedId is 0 and the handle is the publisher's.
  EXPECT_EQ(error["handleId"].asInt64(), 4242);
  EXPECT_FALSE(error.isMember("value"));
  EXPECT_FALSE(error.isMember("serverIp"));
}

TEST_F(RtcRoomModelTest, ErrorsOfASessionThatNeverGotARoomGoOutAtDestroy) {
  model_->reportSLILoginFailed(0);
  Pump();
  EXPECT_TRUE(OfType(4).empty());
  // destroy is the last chance to send waiting errors, so they leave without a room id instead of
  // being lost.
  model_->destroy();
  ASSERT_EQ(OfType(4).size(), 1u);
  EXPECT_FALSE(OfType(4)[0].envelope.isMember("roomId"));
  EXPECT_EQ(OfType(4)[0].envelope["code"].asInt64(), 7000);
}

TEST_F(RtcRoomModelTest, WatchSliSendsOneReportPerLeg) {
  model_->setRoomId(77);
  model_->onSubscribeStart(5);
  auto info = model_->statsSLIRemote.at(5);
  info->watchSli = std::make_shared<RTCWatchSli>();
  info->watchSli->source = 2;
  *info->watchSli->watch = RTCSli{2, 800, 1200, 5, 10, 20, 30, 20};
  Advance(5000ms);
  auto sli = SliReports();
  ASSERT_EQ(sli.size(), 2u);
  // The delay is the sum of the last five fields, 5 + 10 + 20 + 30 + 20 = 85; 30 of it is the
  // decoding share checked next.
  EXPECT_EQ(sli[0]["e2eDelay"]["duration"].asInt64(), 85);
  EXPECT_EQ(sli[0]["e2eDelay"]["decodeDuration"].asInt64(), 30);
  EXPECT_EQ(sli[0]["ffDelay"]["duration"].asInt64(), 800);
  EXPECT_EQ(sli[0]["joinRoomDelay"]["duration"].asInt64(), 1200);
  EXPECT_EQ(sli[1]["e2eDelay"]["decodeDuration"].asInt64(), 10);  // the empty phone leg
}

TEST_F(RtcRoomModelTest, IntervalsFeedTheSubscriberBuildersStuckPercentages) {
  model_->setRoomId(77);
  model_->initSLI();
  model_->setSubscriberHandleId(300);
  auto builder = MirelRtcRTCStatsBuilder::initWithHandleId(300);
  // Ties SSRC 1111 to user 5, which gives the builder the stream record that is read at the end.
  builder->subscribeStream("1111", "video", 5);
  model_->setRecvStatsBuilder(300, builder);
  model_->onSubscribeStart(5);
  model_->isVideoReceivedPauseStart(5);
  Pump();
  Advance(5000ms);  // the stall was open for the whole interval from its start at 0
  // 5000 ms of stall in a 5000 ms interval is 100 percent; the step back cannot push it higher
  // because it stops at the interval's start.
  EXPECT_EQ(builder->streamRecord(5)->videoStuck, 100u);
}

TEST_F(RtcRoomModelTest, TrackerFetchesItsStatsForTheEndToEndDelay) {
  model_->onSubscribeStart(5);
  auto info = model_->statsSLIRemote.at(5);
  info->statsBuilder = std::make_shared<MirelRtcRTCStatsBuilder>();
  info->multistream = false;
  // -1 stands for no request made, since the callback overwrites it with the level it is asked
  // for.
  int level = -1;
  info->peerConnection = [&](int outputLevel, RTCLegacyStatsHandler done) {
    level = outputLevel;
    done({{"ssrc",
           "ssrc_1_recv",
           0,
           {{"mediaType", "video"}, {"ssrc", "1"}, {"googEndToEndTime", "230"}}}});
  };
  Advance(5000ms);
  Pump();
  EXPECT_EQ(level, 1);
  EXPECT_EQ(info->e2eDelay, 230);
  info->multistream = true;  // then the session sets the delay itself
  // Resetting the marker lets the next close show that a multistream tracker makes no request of
  // its own.
  level = -1;
  Advance(5000ms);
  EXPECT_EQ(level, -1);
}

TEST_F(RtcRoomModelTest, WithReportsOffNoTrackerExistsAndHooksSendNothing) {
  model_ = MakeModel(false);
  model_->setRoomId(77);
  model_->initSLI();
  model_->onSubscribeStart(5);
  EXPECT_FALSE(model_->statsSLIPush);
  EXPECT_TRUE(model_->statsSLIRemote.empty());
  // No tracker exists for user 5, so each of these hooks has to cope with a failed lookup.
  model_->isFirstFrameReceived(5, 1, 1);
  model_->isVideoReceivedPauseStart(5);
  model_->isVideoReceivedPauseStop(5);
  model_->onSubscribeStop(5);
  Advance(10000ms);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(RtcRoomModelTest, ResubscribingReplacesAndReleasesTheTracker) {
  model_->onSubscribeStart(5);
  auto first = model_->statsSLIRemote.at(5);
  model_->onSubscribeStart(5);
  EXPECT_NE(model_->statsSLIRemote.at(5), first);
  // A replaced tracker must lose its timer even while someone still holds it, or the user would be
  // reported twice per interval.
  EXPECT_FALSE(first->statsTimer);
  model_->onSubscribeStop(5);
  EXPECT_TRUE(model_->statsSLIRemote.empty());
}

TEST_F(RtcRoomModelTest, PublisherFlagSilencesTheTracker) {
  model_->setRoomId(77);
  model_->onSubscribeStart(5);
  auto info = model_->statsSLIRemote.at(5);
  info->isPublish = true;
  // 900 is far above the 400 ms limit and two closes pass, so only the publisher flag can account
  // for the silence.
  info->e2eDelay = 900;
  Advance(10000ms);
  EXPECT_TRUE(sent_.empty());
}

}  // namespace
