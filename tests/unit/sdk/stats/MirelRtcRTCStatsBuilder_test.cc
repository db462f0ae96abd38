/*
 * Feeds recorded stats reports to the builder and checks the figures it derives: formatted text
 * for display, bit rates, loss rates and summaries per stream. Bit rates need two samples and the
 * time between them, so the fixture replaces the clock with a simulated one that moves only when a
 * test advances it. Several figures are differences from an earlier sample or summary, which makes
 * the order of parse, genSample and getRecvStat calls part of what is tested.
 */
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/dispatch/simulated_clock.h"
#include "unit/sdk/stats/StatsFixtures.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::ScopedClock;
using platform::dispatch::SimulatedClock;

class MirelRtcRTCStatsBuilderTest : public ::testing::Test {
 protected:
  // Two samples of the same connection one second apart, so that the bit rates are exact.
  std::shared_ptr<MirelRtcRTCStatsBuilder> Parse(const char* first, const char* second) {
    // The clock moves on even when there is no second sample. With one second between samples the
    // byte growth is the rate: 12500 B more is 100000 bits, shown as "100Kbps".
    auto builder = std::make_shared<MirelRtcRTCStatsBuilder>();
    builder->parseStatsArray(LoadStatsFixture(first));
    clock_->AdvanceBy(1s);
    if (second) builder->parseStatsArray(LoadStatsFixture(second));
    return builder;
  }
  // The provider is static and would otherwise stay in place for the next test.
  void TearDown() override { MirelRtcRTCStatsBuilder::setOutputVolumeProvider(nullptr); }

  // Must be declared before scoped_, which is initialised from it. Members are destroyed in
  // reverse order, so the scope also ends before the clock goes.
  std::shared_ptr<SimulatedClock> clock_ = std::make_shared<SimulatedClock>();
  ScopedClock scoped_{clock_};
};

TEST(RTCStatsSamples, DeltasOfACumulativeCounter) {
  struct Case {
    uint64_t value, last, total, delta;
  };
  // The last row is a counter that went backwards: no wrapped delta.
  const Case cases[] = {
      {120, 0, 120, 120}, {150, 120, 150, 30}, {150, 150, 150, 0}, {40, 150, 40, 0}};
  // One object goes through all rows, so their order matters: each expected last value is the
  // value of the row before. In the last row 40 follows 150, and unsigned 40 - 150 would wrap to a
  // huge number, so the delta must be 0.
  RTCStatsSamples samples;
  for (const auto& c : cases) {
    samples.updateValue(c.value);
    EXPECT_EQ(samples.lastValue, c.last) << c.value;
    EXPECT_EQ(samples.totalValue, c.total) << c.value;
    EXPECT_EQ(samples.deltaValue, c.delta) << c.value;
  }
}

TEST_F(MirelRtcRTCStatsBuilderTest, PublisherSnapshotKeepsTheEngineTextAndComputesBitrates) {
  auto b = Parse("publisher_t0.json", "publisher_t1.json");
  b->statsString();
  const RTCStatsInfo& s = b->statsInfo();
  struct Case {
    const char* name;
    RTCStatsText actual;
    const char* expected;
  };
  // The names carry the reasoning: 200000 B/s is 1600000 bit/s and is shown as "1.60Mbps", while
  // 100000 B/s stays below a million bits and is shown as "800Kbps".
  const Case cases[] = {
      {"rtt (latest)", s.pConnRtt, "25"},
      {"local type", s.pLocalCandType, "local"},
      {"remote type", s.pRemoteCandType, "relay"},
      {"transport of the active pair", s.pTransportType, "udp"},
      {"local address", s.pLocalAddress, "192.168.1.20:50000"},
      {"client ip", s.pClientIp, "192.168.1.20"},
      {"server ip", s.pServerIp, "203.0.113.7"},
      {"conn recv 12500 B/s", s.pConnRecvBitrate, "100Kbps"},
      {"conn send 200000 B/s", s.pConnSendBitrate, "1.60Mbps"},
      {"send bw kept over 0.0", s.pAvailableSendBw, "1.50Mbps"},
      {"recv bw 0.005 ignored, then 1.5M", s.pAvailableRecvBw, "1.50Mbps"},
      {"actual enc", s.pActualEncBitrate, "800Kbps"},
      {"target enc", s.pTargetEncBitrate, "900Kbps"},
      {"codec", s.pVideoSendCodec, "H264"},
      {"input", s.pVideoInputWidth, "1280"},
      {"sent fps", s.pVideoSendFps, "14"},
      {"video send 100000 B/s", s.pVideoSendBitrate, "800Kbps"},
      {"video packets", s.pVideoSendPacket, "1500"},
      {"video lost", s.pVideoSendPacketsLost, "15"},
      {"audio codec", s.pAudioSendCodec, "opus"},
      {"audio send 4000 B/s", s.pAudioSendBitrate, "32Kbps"},
  };
  // Comparing optionals lets an absent figure fail under its case name instead of being
  // dereferenced.
  for (const auto& c : cases) EXPECT_EQ(c.actual, std::optional<std::string>(c.expected)) << c.name;
  EXPECT_EQ(s.audioLevel, 900);
  EXPECT_EQ(s.audioEnergy, 4);
  EXPECT_EQ(s.audioJitterMs, 3);
  EXPECT_EQ(s.audioPacketLost, 6u);
  EXPECT_EQ(b->sendLostRatio, std::optional<std::string>("25"));
  EXPECT_EQ(b->getSendPacketsLostRate(), 2);
  EXPECT_TRUE(s.statsRecvVideoDic.empty());
}

TEST_F(MirelRtcRTCStatsBuilderTest, DebugTextShowsEncodedFramesAndAverageQp) {
  auto b = Parse("publisher_t0.json", "publisher_t1.json");
  std::string text = b->statsString();
  EXPECT_NE(text.find("AvgQP (past 15 encoded frames) = 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("延时: 25ms | local->relay/udp | (s)1.60Mbps | (r)100Kbps\n"),
            std::string::npos);
  EXPECT_EQ(text.find("init:"), std::string::npos);
  b->setRenderStepTs(0, 0, 5);
  b->setRenderStepTs(8, 0, 5);
  EXPECT_EQ(b->statsString().find("opened:"), std::string::npos);  // 0 and 8 are not steps
  // The time of step 1 appears as "opened:120ms". The 300 given for step 3 does not show, and
  // "subscribe:" stays empty.
  b->setRenderStepTs(1, 0, 120);
  b->setRenderStepTs(3, 1, 300);
  EXPECT_NE(b->statsString().find("opened:120ms subscribe:\n"), std::string::npos);
}

TEST_F(MirelRtcRTCStatsBuilderTest, ReceiverOnlyArrayIsNotPublishing) {
  auto b = Parse("subscriber_t0.json", nullptr);
  const RTCStatsInfo& s = b->statsInfo();
  // Figures of the sending side must be absent, not zero, when the array holds receivers only.
  EXPECT_FALSE(s.pAvailableSendBw);
  EXPECT_FALSE(s.pTargetEncBitrate);
  EXPECT_EQ(s.pAvailableRecvBw, std::optional<std::string>("2.50Mbps"));
  // An IPv6 address keeps the full text and no client address.
  EXPECT_EQ(s.pLocalAddress, std::optional<std::string>("[fe80::1]:5000"));
  EXPECT_FALSE(s.pClientIp);
  EXPECT_EQ(s.pServerIp, std::optional<std::string>("203.0.113.9"));

  ASSERT_EQ(s.statsRecvVideoDic.count("1111"), 1u);
  const auto& v = *s.statsRecvVideoDic.at("1111");
  EXPECT_EQ(v.pVideoRecvEndToEndDelay, std::optional<std::string>("180"));
  EXPECT_EQ(v.pVideoRecvFrameFrozenPercent, std::optional<std::string>("250"));
  EXPECT_EQ(v.pWatchEncodeCost, std::optional<std::string>("7"));
  EXPECT_EQ(v.pPhoneS2toERtt, std::optional<std::string>("12"));
  // The last parsed receiver (3333) carries no delays and received nothing: its figures are 0,
  // while the loss rate of 1111 (10 of 400, per mille) stays.
  EXPECT_FLOAT_EQ(b->recvVideoFrozenRate, 0.0f);
  EXPECT_EQ(b->recvVideoRenderMs, 0);
  EXPECT_EQ(b->recvVideoPacketsLostRate, 25);
  // A builder of its own reads just one report, because in the full array a later receiver
  // overwrites these shared figures.
  MirelRtcRTCStatsBuilder only1111;
  only1111.parseStatsReport(LoadStatsFixture("subscriber_t0.json")[2], false);
  // The "250" in the receiver's record is given here divided by 100.
  EXPECT_FLOAT_EQ(only1111.recvVideoFrozenRate, 2.5f);
  EXPECT_EQ(only1111.recvVideoRenderMs, 35);
  EXPECT_EQ(s.pAudioRecvCodec, std::optional<std::string>("opus"));
  EXPECT_EQ(s.pAudioExpandRate, std::optional<std::string>("0.00"));
  EXPECT_EQ(b->statsRecvAudioDic.at("2222")->pAudioRecvSsrc, std::optional<std::string>("2222"));
}

TEST_F(MirelRtcRTCStatsBuilderTest, ReportWithSendAndRecvInItsIdIsParsedBothWays) {
  MirelRtcRTCStatsBuilder b;
  b.parseStatsReport({"ssrc",
                      "ssrc_9_send_recv",
                      0,
                      {{"googFrameRateSent", "12"}, {"mediaType", "video"}, {"ssrc", "9"}}},
                     true);
  // The id names both directions, so one report sets the sending frame rate and also creates a
  // receive record under its ssrc.
  EXPECT_EQ(b.videoSendFps, std::optional<std::string>("12"));
  EXPECT_EQ(b.statsRecvVideoDic.count("9"), 1u);
  // This report has no ssrc value and its id does not start with "ssrc", so its 99 must not
  // replace the 12.
  b.parseStatsReport({"ssrc", "report_send", 0, {{"googFrameRateSent", "99"}}}, true);
  EXPECT_EQ(b.videoSendFps, std::optional<std::string>("12"));
}

TEST_F(MirelRtcRTCStatsBuilderTest, PerStreamSummariesReportLossSinceThePreviousSummary) {
  MirelRtcRTCStatsBuilder::setOutputVolumeProvider([] { return 0.01f; });
  auto b = std::make_shared<MirelRtcRTCStatsBuilder>();
  b->subscribeStream("1111", "video", 42);
  b->subscribeStream("2222", "audio", 42);
  // The same audio ssrc now belongs to feeds 42 and 43, so its figures count in both summaries.
  b->subscribeStream("2222", "audio", 43);  // an audio-only stream
  b->subscribeStream("5555", "video", 44);  // no record, no tracker: left out
  b->parseStatsArray(LoadStatsFixture("subscriber_t0.json"));
  clock_->AdvanceBy(1s);
  b->parseStatsArray(LoadStatsFixture("subscriber_t0.json"));  // same counters: no bit rate yet
  Json::Value first = b->getRecvStat();
  ASSERT_EQ(first.size(), 2u);
  const Json::Value& s42 = first[0];
  EXPECT_EQ(s42.size(), 12u);
  EXPECT_EQ(s42["feedId"].asUInt64(), 42u);
  // The first summary has nothing to compare with and reports the whole counter. Each summary then
  // becomes the reference for the next, so the 2 further down is the growth since this call.
  EXPECT_EQ(s42["packetloss"].asInt64(), 10);
  EXPECT_EQ(s42["aLostRate"].asInt64(), 4);
  // A volume of 0.01 counts as muted, and the 0.5 supplied later does not.
  EXPECT_EQ(s42["mute"].asInt(), 1);
  EXPECT_EQ(s42["fps"].asInt(), 15);
  EXPECT_EQ(s42["resolution"].asString(), "640*360");
  EXPECT_EQ(s42["audioLevel"].asString(), "3000");
  EXPECT_EQ(s42["audioEnergy"].asInt(), 0);
  const Json::Value& s43 = first[1];
  EXPECT_EQ(s43.size(), 12u);
  EXPECT_EQ(s43["bitrate"].asInt(), 0);
  EXPECT_EQ(s43["fps"].asInt(), 0);

  clock_->AdvanceBy(1s);
  b->parseStatsArray(LoadStatsFixture("subscriber_t1.json"));
  MirelRtcRTCStatsBuilder::setOutputVolumeProvider([] { return 0.5f; });
  Json::Value second = b->getRecvStat();
  EXPECT_EQ(second[0]["packetloss"].asInt64(), 2);
  // The audio counter went back from 4 to 3: no loss rather than a huge number.
  EXPECT_EQ(second[0]["aLostRate"].asInt64(), 0);
  // 200000 B since the last sample, 1 s ago (the one that saw no growth moved the reference).
  EXPECT_EQ(second[0]["bitrate"].asInt(), 1600);
  // 4000 B in one second is 32000 bits, so 32 kbit/s.
  EXPECT_EQ(second[0]["abps"].asInt(), 32);
  EXPECT_EQ(second[0]["mute"].asInt(), 0);
  EXPECT_EQ(second[0]["fps"].asInt(), 0);

  // The stream stops: its bit rate falls to 0 at the next sample instead of lingering.
  clock_->AdvanceBy(1s);
  // The same sample again means no growth in bytes over one second, which must give 0 and not the
  // previous rate.
  b->parseStatsArray(LoadStatsFixture("subscriber_t1.json"));
  EXPECT_EQ(b->getRecvStat()[0]["bitrate"].asInt(), 0);
  EXPECT_EQ(b->getRecvStat()[0]["abps"].asInt(), 0);

  // Drops the video and the audio of feed 42 together. Feed 43 keeps its entry although it shares
  // the audio ssrc.
  b->ubSubscribeStream(42);
  EXPECT_EQ(b->getRecvStat().size(), 1u);
}

TEST_F(MirelRtcRTCStatsBuilderTest, StuckPercentagesOfAFiveSecondInterval) {
  MirelRtcRTCStatsBuilder b;
  b.subscribeStream("1", "video", 7);
  // The video pauses add up to 700 + 800 = 1500 ms of 5000 ms, which is 30 percent. The empty
  // audio list gives 0.
  b.updateStreamStuck(7, 5000, {700, 800}, {});
  b.updateStreamStuck(8, 5000, {5000}, {5000});  // no record: nothing
  auto record = b.streamRecord(7);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->videoStuck, 30u);
  EXPECT_EQ(record->audioStuck, 0u);
  EXPECT_FALSE(b.streamRecord(8));
}

TEST_F(MirelRtcRTCStatsBuilderTest, SendLossRatesPerMille) {
  auto b = Parse("publisher_t0.json", nullptr);
  b->genSample();  // sent 1000 lost 0; audio sent 400 lost 2
  // The first sample is measured from zero: audio lost 2 of 400, and 2 × 1000 / 400 = 5.
  EXPECT_EQ(b->getVideoPacketsLostRate(), 0);
  EXPECT_EQ(b->getAudioPacketsLostRate(), 5);
  b->parseStatsArray(LoadStatsFixture("publisher_t1.json"));
  b->genSample();  // +500 sent, +15 lost; audio +200, +4
  // Only the growth since the last genSample counts: 15 × 1000 / 500 = 30. Over the whole run it
  // would be 15 of 1500, or 10.
  EXPECT_EQ(b->getVideoPacketsLostRate(), 30);
  EXPECT_EQ(b->getAudioPacketsLostRate(), 20);
}

TEST_F(MirelRtcRTCStatsBuilderTest, LossRatesOfHugeCountersDoNotOverflow) {
  MirelRtcRTCStatsBuilder b;
  // Beyond 32 bits, and lost × 1000 beyond 32 bits as well.
  b.parseStatsReport({"ssrc",
                      "ssrc_1_recv",
                      0,
                      {{"mediaType", "video"},
                       {"ssrc", "1"},
                       {"packetsReceived", "8000000000"},
                       {"packetsLost", "4000000"}}},
                     false);
  EXPECT_EQ(b.recvVideoPacketsLostRate, 0);  // 0.5 per mille
  // This report leaves out the received count, so the 8000000000 from the first one still applies:
  // 400000000 × 1000 / 8000000000 = 50.
  b.parseStatsReport({"ssrc",
                      "ssrc_1_recv",
                      0,
                      {{"mediaType", "video"}, {"ssrc", "1"}, {"packetsLost", "400000000"}}},
                     false);
  EXPECT_EQ(b.recvVideoPacketsLostRate, 50);
  // The counters are kept as text and set directly here. The first genSample stores the reference
  // and the second sees 3000000000 lost of 6000000000 more sent, which is 500 per mille.
  b.videoPacketSend = "6000000000";
  b.videoSendPacketsLost = "0";
  b.genSample();
  b.videoPacketSend = "12000000000";
  b.videoSendPacketsLost = "3000000000";
  b.genSample();
  EXPECT_EQ(b.getVideoPacketsLostRate(), 500);
}

TEST_F(MirelRtcRTCStatsBuilderTest, NetworkDownLevelsOfReceivingVideo) {
  std::vector<std::pair<std::string, int>> levels;
  auto collect = [&](const std::string& ssrc, int level) { levels.emplace_back(ssrc, level); };
  MirelRtcRTCStatsBuilder::parseNetworkDownState(LoadStatsFixture("subscriber_t0.json"), collect);
  // Audio (2222) and data (4444) are not asked about.
  EXPECT_EQ(levels, (std::vector<std::pair<std::string, int>>{{"1111", 7}, {"3333", 0}}));
  // The callback appends, so the list has to be emptied before the second run.
  levels.clear();
  MirelRtcRTCStatsBuilder::parseNetworkDownState(LoadStatsFixture("subscriber_t1.json"), collect);
  EXPECT_EQ(levels, (std::vector<std::pair<std::string, int>>{{"1111", 0}, {"3333", 0}}));
  // An empty callback is accepted, and the call just has to return.
  MirelRtcRTCStatsBuilder::parseNetworkDownState(LoadStatsFixture("subscriber_t0.json"), nullptr);
}

TEST_F(MirelRtcRTCStatsBuilderTest, ReceiveFrameRatesAreCapturedOnlyWhileOn) {
  auto b = Parse("subscriber_t0.json", nullptr);
  // A sample was already parsed, but capturing was off, so its rates were not taken.
  EXPECT_EQ(b->videoNetworkFps, 0);
  b->startRecvStats();
  b->parseStatsArray(LoadStatsFixture("subscriber_t0.json"));
  EXPECT_EQ(b->videoNetworkFps, 15);
  EXPECT_EQ(b->videoDecodeFps, 14);
  EXPECT_EQ(b->videoRenderFps, 13);
  b->parseStatsArray(LoadStatsFixture("subscriber_t1.json"));  // a 0 rate keeps the old one
  EXPECT_EQ(b->videoNetworkFps, 15);
  // Clears the captured rates and also switches capturing off, so it has to be started again
  // before new rates are taken.
  b->resetRecvStats();
  EXPECT_EQ(b->videoNetworkFps, 0);
  EXPECT_FALSE(b->isStartRecvStats);
}

}  // namespace
