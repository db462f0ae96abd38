/*
 * Runs the session with pruned signalling, in which the subscriber or publisher connection is made
 * first and bound to a handle later. The tests prepare connections or switch the role, call
 * DrainQueues() so that work on the two connection queues is done, and then look at
 * subscriberJC(), publisherJC() and connectionForHandleId(). The fixture starts with audio and no
 * video; the role is set by the test where it matters.
 */
#include <gtest/gtest.h>

#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"
#include "unit/sdk/session/SessionTestSupport.h"

using namespace session_test;

namespace {

class RTCClientPrunedTest : public SessionTest {
 protected:
  // The prune flag is held both here and in the settings. Turn it on in both, or the two disagree.
  void Configure(RtcRoomClientData& d) override {
    d.enablePruneSignal = true;
    d.isEnableMultiStream = true;
    d.isEnableDataChannel = true;
  }
  void ConfigureSettings(RTCSettingContext& s) override {
    s.setEnablePruneSignal(true);
    s.setHasAudio(true);
    s.setHasVideo(false);
  }
  void DrainQueues() {
    // The empty blocks wait for work already put on each queue. Pump() comes last, so that what
    // this work posted is delivered too.
    pub_->syncQueue([] {});
    sub_->syncQueue([] {});
    Pump();
  }
};

}  // namespace

TEST_F(RTCClientPrunedTest, AudiencePreparesOnlyTheSubscriberSide) {
  settings_->setRoleType(2);
  client_->createPeerConnectionFactory();
  client_->preparePeerConnection();
  DrainQueues();
  ASSERT_TRUE(client_->subscriberJC());
  EXPECT_TRUE(client_->subscriberJC()->pc());
  EXPECT_FALSE(client_->publisherJC());
  EXPECT_FALSE(client_->connectionForHandleId(client_->subscriberJC()->handleId()));  // bound by the join reply
}

// A subscriber offer that fails leaves nothing to summarise for the join: its error is reported.
TEST_F(RTCClientPrunedTest, FailedSubscriberOfferReportsItsError) {
  settings_->setRoleType(2);
  client_->createPeerConnectionFactory();
  client_->preparePeerConnection();
  DrainQueues();
  ASSERT_TRUE(client_->subscriberJC() && client_->subscriberJC()->pc());
  // Closing the connection by hand makes the next offer fail without needing a network.
  client_->subscriberJC()->pc()->close();
  delegate_->clear();
  client_->createSubscriberOffer();
  DrainQueues();
  // The failure arrives asynchronously, so draining the queues once may not be enough and the test
  // polls for it.
  ASSERT_TRUE(PumpUntil([&] { return delegate_->count("error 507 ") > 0; }));
  EXPECT_NE(delegate_->lines().back().find(", subscriber createOffer fail"), std::string::npos)
      << ::testing::PrintToString(delegate_->lines());
}

TEST_F(RTCClientPrunedTest, ScreenSharingSessionPreparesNothing) {
  // Video is already off in this fixture, so this leaves the session with no local media.
  settings_->setHasAudio(false);
  client_->createPeerConnectionFactory();
  client_->preparePeerConnection();
  DrainQueues();
  EXPECT_FALSE(client_->subscriberJC());
  EXPECT_FALSE(client_->publisherJC());
}

TEST_F(RTCClientPrunedTest, AudienceToAnchorMakesTracksAndTheUnboundPublisher) {
  settings_->setRoleType(2);
  client_->createPeerConnectionFactory();
  client_->switchRole(1);
  // The role and the flag change as soon as switchRole() returns. The flag stays set until the
  // join further down.
  EXPECT_TRUE(settings_->switchRoleIng());
  EXPECT_EQ(settings_->roleType(), 1);
  DrainQueues();
  ASSERT_TRUE(client_->publisherJC());
  EXPECT_TRUE(client_->trackForMediaTarget("audio"));
  // The publisher exists but has no handle yet, so looking up 0 must not find it by accident.
  EXPECT_FALSE(client_->connectionForHandleId(0));
  // A second switch while this one runs is refused.
  client_->switchRole(2);
  // The list holds the refusal alone, which also shows that the accepted switch has reported
  // nothing so far.
  EXPECT_EQ(delegate_->lines(),
            (std::vector<std::string>{"switchRole 508 current is switch-ing", "switchRole 508 "}));
  // The publisher's join ends the switch and binds the connection.
  client_->onPublisherJoined(88, 1234, 77);
  EXPECT_FALSE(settings_->switchRoleIng());
  EXPECT_EQ(client_->connectionForHandleId(88), client_->publisherJC());
  EXPECT_EQ(delegate_->lines().back(), "switchRole 0 ");
}

TEST_F(RTCClientPrunedTest, AnchorToAudienceWithoutABoundPublisherOnlyChangesTheRole) {
  settings_->setRoleType(1);
  client_->createPeerConnectionFactory();
  client_->switchRole(2);
  DrainQueues();
  EXPECT_EQ(settings_->roleType(), 2);
  // No join or detach follows here, so the switch is still running when the test ends.
  EXPECT_TRUE(settings_->switchRoleIng());
}

TEST_F(RTCClientPrunedTest, MessagesWithNoOpenChannelAreReportedAsNotSent) {
  client_->createPeerConnectionFactory();
  // Nothing is queued: with no open publisher channel a text is not sent, and says so.
  EXPECT_EQ(client_->sendMessageByDataChannel("hi", 7, true), -1);
  EXPECT_EQ(client_->sendMessageBySignalChannel("hi"), -1);  // user 0 over the data channels
  client_->clientData()->isEnableDataChannel = false;
  EXPECT_EQ(client_->sendMessageByDataChannel("hi", 7, true), -1);
}

TEST_F(RTCClientPrunedTest, ManualSubscriptionStartsNoNetworkDownTimer) {
  settings_->setRoleType(2);
  settings_->setIsVideoPullDemote(true);
  client_->createPeerConnectionFactory();
  client_->preparePeerConnection();
  DrainQueues();
  auto subscriber = client_->subscriberJC();
  ASSERT_TRUE(subscriber);
  // The timer dictionaries are keyed by handle, and no join reply sets one here.
  subscriber->setHandleId(22);
  // Mode 2 has to come first. The down timer is not erased between the passes, so one started by
  // mode 1 would make the check for mode 2 fail.
  for (int64_t mode : {2, 1}) {
    client_->clientData()->subscribeMode = mode;
    client_->startReceiveStatsTimers(subscriber);
    Pump();
    auto model = client_->roomModel();
    ASSERT_TRUE(model->statsTimerQIRecvDict);
    EXPECT_TRUE(model->statsTimerQIRecvDict->count(22)) << mode;
    const bool downTimer = model->timerDownStateRecvDict && model->timerDownStateRecvDict->count(22);
    EXPECT_EQ(downTimer, mode != 2) << mode;
    // Release and erase the receive timer, so that the second pass must create a new one and
    // cannot succeed on a leftover.
    RtcRoomModel::releaseTimerInDict(model->statsTimerQIRecvDict, 22);
    model->statsTimerQIRecvDict->erase(22);
  }
}
