/*
 * Follows statistics from their sources to the delegate: the publisher's timer, samples handed in
 * directly, audio levels taken from reports, and the periodic volume indication. Statistics and
 * network quality are turned on by the fixture. Time moves only through Advance(), so the number
 * of ticks can be checked exactly.
 */
#include <gtest/gtest.h>

#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "unit/sdk/session/SessionTestSupport.h"

using namespace session_test;

namespace {

class RTCClientStatsTest : public SessionTest {
 protected:
  void Configure(RtcRoomClientData& d) override {
    d.shouldGetStats = true;
    d.isEnableNetworkQuality = true;
  }

  // Values are strings, as in the reports themselves; a level such as "1234" has to become a
  // number on its way into audioLevels().
  static MCloudRTCLegacyStatsReport Report(const std::string& type, const std::string& id,
                                           std::map<std::string, std::string> values) {
    MCloudRTCLegacyStatsReport r;
    r.type = type;
    r.reportId = id;
    r.values = std::move(values);
    return r;
  }
};

}  // namespace

TEST_F(RTCClientStatsTest, PublisherTickWithoutAConnectionReportsNothing) {
  client_->createPeerConnectionFactory();
  client_->getStats();
  Pump();
  // The timer exists although there is no publisher connection, so both 5 s steps must pass
  // without a line.
  ASSERT_TRUE(client_->roomModel()->statsTimerQISend);
  Advance(std::chrono::seconds(5));
  Advance(std::chrono::seconds(5));
  EXPECT_TRUE(delegate_->lines().empty());
}

TEST_F(RTCClientStatsTest, PublisherSampleGivesStatsAndTheLocalQuality) {
  client_->createPeerConnectionFactory();
  const RTCClient::Reports reports = {Report("googCandidatePair", "Conn-1", {{"googRtt", "20"}, {"googActiveConnection", "true"}})};
  client_->handlePublisherStats(reports);
  client_->handlePublisherStats(RTCClient::Reports{});  // empty: no statistics report
  Pump();
  EXPECT_EQ(delegate_->count("stats 1"), 1u);
  EXPECT_EQ(delegate_->count("stats "), 1u);
  // The empty sample still gives a quality line, hence two of these against one "stats" line. The
  // publisher's own quality is reported as user 0.
  EXPECT_EQ(delegate_->count("quality 0 "), 2u);
}

TEST_F(RTCClientStatsTest, AudioLevelsOfThePublisherBelongToTheLocalUser) {
  client_->createPeerConnectionFactory();
  client_->roomModel()->setPublisherHandleId(88);
  const RTCClient::Reports reports = {
      Report("ssrc", "ssrc_111_send", {{"audioInputLevel", "1234"}, {"ssrc", "111"}}),
      Report("ssrc", "ssrc_222_recv", {{"audioOutputLevel", "99"}, {"ssrc", "222"}}),
      Report("VideoBwe", "bweforvideo", {{"audioInputLevel", "5"}}),
  };
  client_->updateAudioLevels(reports, 88);
  // Only the first report counts: it is of type "ssrc" and has an input level. The "recv" report
  // is skipped for the publisher's handle, and "VideoBwe" is skipped despite its input level. The
  // key 42 is the local user, not the ssrc 111.
  EXPECT_EQ(client_->audioLevels(), (std::map<int64_t, int64_t>{{42, 1234}}));
  // Another handle: "recv" reports of users the signal channel knows (none here).
  client_->updateAudioLevels(reports, 99);
  EXPECT_EQ(client_->audioLevels().size(), 1u);
}

TEST_F(RTCClientStatsTest, VolumeIndicationTicksAtLeastEvery100Ms) {
  client_->createPeerConnectionFactory();
  client_->enableAudioVolumeIndication(true, 50);
  // The requested 50 ms is raised to 100 ms, so the two steps below give two ticks and not four.
  EXPECT_EQ(client_->roomModel()->roomData->audioVIInterval, 100);
  EXPECT_TRUE(client_->clientData()->audioLevelEnable);
  Advance(std::chrono::milliseconds(100));
  Advance(std::chrono::milliseconds(100));
  EXPECT_EQ(delegate_->count("levels "), 2u);
  client_->enableAudioVolumeIndication(false, 0);
  Advance(std::chrono::milliseconds(300));
  EXPECT_EQ(delegate_->count("levels "), 2u);
  EXPECT_FALSE(client_->clientData()->audioLevelEnable);
}

TEST_F(RTCClientStatsTest, PrunedVolumeIndicationReplacesTheLevels) {
  client_->createPeerConnectionFactory();
  // This level of 7 must be gone from the final map, which holds users 5 and 6 alone. Merging
  // instead of replacing would leave it there.
  client_->updateAudioLevels({Report("ssrc", "ssrc_1_send", {{"audioInputLevel", "7"}})}, std::nullopt);
  client_->onAudioVolumeIndication({NSAudioLevel::initWithUserId(5, 300, 0), NSAudioLevel::initWithUserId(6, 10, 1)});
  Pump();
  EXPECT_EQ(client_->audioLevels(), (std::map<int64_t, int64_t>{{5, 300}, {6, 10}}));
}
