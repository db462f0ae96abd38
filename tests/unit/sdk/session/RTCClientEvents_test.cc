/*
 * Calls the event handlers and commands of a client directly and checks what comes out on two
 * sides: the lines recorded by the delegate and the operator reports returned by ErrorReports().
 * The base fixture supplies the client, its settings and data, and the recording delegate.
 * Delegate lines are often checked right after the call, while operator reports are read after
 * Pump(). Tests that run a table share one client across its rows, so they clear the earlier
 * records, or rely on the state the row before has left.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannel.h"
#include "unit/sdk/session/SessionTestSupport.h"

using namespace session_test;

namespace {

class RTCClientEventsTest : public SessionTest {
 protected:
  // Fills in the ids by hand instead of running onPublisherJoined(), so no "login" line is
  // recorded. Tests compare handles with 88: events for that handle belong to the publisher,
  // events for others do not.
  void Joined() {
    auto model = client_->roomModel();
    model->setRoomId(1234);
    model->setPublisherHandleId(88);
  }
};

}  // namespace

TEST_F(RTCClientEventsTest, SignalChannelStatesMapToTheReportedStates) {
  struct Case {
    int64_t channel;
    std::vector<std::string> lines;
  };
  // The reported numbers do not follow the order of the channel states: 203 becomes 104 and 204
  // becomes 102. State 205 must stay silent, which the empty list checks.
  const std::vector<Case> cases = {{200, {"signal 103"}}, {201, {"signal 100"}}, {202, {"signal 101"}},
                                   {203, {"signal 104"}}, {204, {"signal 102"}}, {205, {}}};
  for (const auto& c : cases) {
    delegate_->clear();
    client_->onChannelEstablishWithState(c.channel);
    EXPECT_EQ(delegate_->lines(), c.lines) << c.channel;
  }
}

TEST_F(RTCClientEventsTest, LostAndRefusedChannelsAreReportedToTheOperator) {
  Joined();
  client_->onChannelEstablishWithState(RtcSignalChannel::kStateFailed);
  client_->onChannelEstablishWithState(RtcSignalChannel::kStateRefused);
  // Both reports are read after one Pump() and must keep the order in which the states came in.
  Pump();
  EXPECT_EQ(ErrorReports(), (std::vector<std::string>{"103 SIGNAL_CHANNEL_CONNECTION_LOST", "102 LOGIN_ERROR"}));
}

TEST_F(RTCClientEventsTest, SignallingErrorsAskForReconnectionOrReport502) {
  struct Case {
    int64_t code;
    bool accept;
    std::vector<std::string> lines;
    std::vector<std::string> reports;
  };
  // Codes 400 and 436 are first offered to reConnect(), with reasons 2 and 7. If it accepts,
  // nothing more reaches the delegate; if it declines, error 502 and a 700 report follow. Code 401
  // is not offered, so it gives error 502 although accept is true. The first report of 400 and 436
  // is sent whatever the answer, and 400 is reported there as 402.
  const std::vector<Case> cases = {
      {400, true, {"reconnect 2"}, {"402 KEEPALIVE_TIMEOUT"}},
      {400, false, {"reconnect 2", "error 502 timeout {\"code\":400}"}, {"402 KEEPALIVE_TIMEOUT", "700 OTHER_ERROR_400"}},
      {436, true, {"reconnect 7"}, {"436 USR_ALREADY_EXIST"}},
      {436, false, {"reconnect 7", "error 502 timeout {\"code\":436}"}, {"436 USR_ALREADY_EXIST", "700 OTHER_ERROR_436"}},
      {401, true, {"error 502 timeout {\"code\":401}"}, {"700 OTHER_ERROR_401"}},
  };
  Joined();
  for (const auto& c : cases) {
    // Each row expects only its own lines and reports, so those of the row before are dropped
    // first.
    delegate_->clear();
    sent_.clear();
    delegate_->acceptReconnect = c.accept;
    client_->onSignalError(c.code, "timeout");
    Pump();
    EXPECT_EQ(delegate_->lines(), c.lines) << c.code << " " << c.accept;
    EXPECT_EQ(ErrorReports(), c.reports) << c.code << " " << c.accept;
  }
}

TEST_F(RTCClientEventsTest, LoginReportsOnceForTheAnchorAndAtOnceForTheAudience) {
  settings_->setIsAutoPublish(false);
  settings_->setRoleType(2);
  // The arguments are handle, room and session, as the checks below show. No Pump() follows, so
  // the login line must be there when the call returns.
  client_->onPublisherJoined(88, 1234, 77);
  EXPECT_EQ(delegate_->starting("login"), std::vector<std::string>{"login 1234"});
  EXPECT_EQ(*client_->roomModel()->publisherHandleId(), 88);
  EXPECT_EQ(*client_->roomModel()->sessionId(), 77);
  EXPECT_TRUE(client_->roomModel()->statsTimerDI);

  // A role switch under way: the join ends it instead.
  delegate_->clear();
  settings_->setSwitchRoleIng(true);
  client_->onPublisherJoined(88, 1234, 77);
  // The same join gives no second "login 1234" while a switch is running. The line ends in a space
  // because the message is empty.
  EXPECT_EQ(delegate_->lines(), std::vector<std::string>{"switchRole 0 "});
  EXPECT_FALSE(settings_->switchRoleIng());
}

// Each refusal gives two lines with code 508, first with the reason and then with an empty
// message. The role must still be 1 after both attempts.
TEST_F(RTCClientEventsTest, RoleSwitchRefusalsReachTheDelegateTwice) {
  settings_->setRoleType(1);
  client_->switchRole(1);
  EXPECT_EQ(delegate_->lines(),
            (std::vector<std::string>{"switchRole 508 current roleType equal input roleType", "switchRole 508 "}));
  delegate_->clear();
  client_->switchRole(2);  // standard mode
  // Role 2 differs from the current role 1, so this refusal rests on the prune setting and not on
  // equal roles.
  EXPECT_EQ(delegate_->lines(),
            (std::vector<std::string>{"switchRole 508 cfg.enablePruneSignal = false", "switchRole 508 "}));
  EXPECT_EQ(settings_->roleType(), 1);
}

// The same call is made twice: without the switching flag it is silent, with the flag it reports
// the end of the switch with code 0.
TEST_F(RTCClientEventsTest, DetachEndsOnlyARunningRoleSwitch) {
  client_->onDetached(5);
  EXPECT_TRUE(delegate_->lines().empty());
  settings_->setSwitchRoleIng(true);
  client_->onDetached(5);
  EXPECT_EQ(delegate_->lines(), std::vector<std::string>{"switchRole 0 "});
}

TEST_F(RTCClientEventsTest, OptionalReportsAreNotSentToADelegateWithoutThem) {
  delegate_->optionalMethods = false;
  settings_->setSwitchRoleIng(true);
  client_->onDetached(5);
  client_->switchRole(1);
  // The delegate would have recorded a line if called, so an empty list shows that the client
  // asked respondsToOnSwitchRole() first, both in onDetached() and in switchRole().
  EXPECT_TRUE(delegate_->lines().empty());
}

TEST_F(RTCClientEventsTest, WebRtcUpHangupMediaSendingAndShutdown) {
  Joined();
  // Handle 88 is the publisher set by Joined(), hence "webrtcup 1"; handle 90 gives "webrtcup 0".
  client_->onMRtcUp(static_cast<int64_t>(88), "10.0.0.1");
  client_->onMRtcUp(static_cast<int64_t>(90), "10.0.0.1");
  client_->onHangup();
  client_->onMediaStreamingEvent(0, false);
  client_->onMediaStreamingEvent(1, true);
  client_->onShutdown(90, 504);  // not the publisher: ignored
  client_->onShutdown(88, 503);  // not 504: ignored
  // Handle and code both match here, so this is the one shutdown that counts. It reaches the
  // delegate as "kickOff 0", with user 0.
  client_->onShutdown(88, 504);
  Pump();
  EXPECT_EQ(delegate_->lines(), (std::vector<std::string>{"webrtcup 1", "webrtcup 0", "hangup nil", "sending 0 0",
                                                          "sending 1 1", "kickOff 0"}));
  // Type 0 going to false is reported to the operator as a video failure; type 1 going to true
  // reaches the delegate only.
  EXPECT_EQ(ErrorReports(), (std::vector<std::string>{"440 HANG_UP", "201 VIDEO_SENDING_MEDIA_FAILED"}));
}

TEST_F(RTCClientEventsTest, LivePushStatesReportInterruptionsAndFailures) {
  Joined();
  client_->onLivePublishState(1, "rtmp://x/y", 2);
  client_->onLivePublishState(0, "rtmp://x/y", 3);
  client_->onLivePublishState(2, "rtmp://x/y", 2);
  client_->onLivePublishState(0, "rtmp://x/y", 1);
  Pump();
  // All four state changes reach the delegate, but only two become operator reports. Those share
  // code 117, so the text is what tells them apart.
  EXPECT_EQ(delegate_->count("live "), 4u);
  EXPECT_EQ(ErrorReports(), (std::vector<std::string>{"117 ANCHOR_LIVE_PUBLISH_FAIL", "117 ROOM_LIVE_INTRERRUPT"}));
}

TEST_F(RTCClientEventsTest, NetworkQualityBroadcastsAreConsumedAndOtherTextsPassOn) {
  struct Case {
    std::string text;
    bool consumed;
  };
  // A broadcast is consumed when it has type 1 and a version, and both 1 and 100 do. Without a
  // version, with type 2, or when the text is no JSON, the message goes on to the delegate.
  const std::vector<Case> cases = {
      {R"({"type":1,"version":100,"userid":7,"txquality":2,"rxquality":3})", true},
      {R"({"type":1,"version":100,"userid":7,"txquality":4,"rxquality":5})", true},  // updates user 7
      {R"({"type":1,"version":1,"userid":9,"txquality":1,"rxquality":1})", true},
      {R"({"type":1,"userid":7})", false},
      {R"({"type":2,"version":100,"userid":7})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    Json::Value m(Json::objectValue);
    m["userId"] = 7;
    // The broadcast travels as a string inside the outer message, so the client has to parse it
    // separately, and text that does not parse must pass through unharmed.
    m["message"] = c.text;
    delegate_->clear();
    client_->onReceivedMessageFromSignalChannel(m);
    EXPECT_EQ(delegate_->lines().empty(), c.consumed) << c.text;
  }
  // Three broadcasts leave two entries: the second one for user 7 overwrote 2/3 with 4/5 and kept
  // its place ahead of user 9.
  auto list = client_->networkQualityList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(*list[0].nsUserId, 7);
  EXPECT_EQ(list[0].txQuality, 4u);
  EXPECT_EQ(list[0].rxQuality, 5u);
  EXPECT_EQ(*list[1].nsUserId, 9);
  // A user who leaves takes its entry along.
  client_->onUserLeavedRoom(7, "u7");
  list = client_->networkQualityList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(*list[0].nsUserId, 9);
}

// Joined() is not called, so the room model has none of its ids. The room commands must leave the
// delegate silent, and both ways of sending a text return -1.
TEST_F(RTCClientEventsTest, CommandsWithoutALoginSendNothingAndMessagesNeedDataChannels) {
  client_->kickoffUser(7);
  client_->shutupUser(7, true);
  client_->disbandRtcRoom();
  client_->startRoomMediaRelay("r", 1, "t");
  data_->isEnableDataChannel = false;
  EXPECT_EQ(client_->sendMessageByDataChannel("hi", 7, true), -1);
  EXPECT_EQ(client_->sendMessageBySignalChannel("hi"), -1);
  EXPECT_TRUE(delegate_->lines().empty());
}

TEST_F(RTCClientEventsTest, SubscriptionIsRefusedForNobodyAndForTheLocalScreenShare) {
  // The uid of the local screen share is read from the client data. User 7 is accepted although no
  // event has announced that user.
  client_->clientData()->currentSystemScreenUid = 99;
  EXPECT_FALSE(client_->enableSubscribeRemoteUserId(0));
  EXPECT_FALSE(client_->enableSubscribeRemoteUserId(99));
  EXPECT_TRUE(client_->enableSubscribeRemoteUserId(7));
}

TEST_F(RTCClientEventsTest, ReleaseTwiceReleasesOnce) {
  client_->createPeerConnectionFactory();
  EXPECT_TRUE(client_->factory());
  // After a release the model, factory and client data accessors all return empty, so code that
  // may run later has to check them before use.
  client_->releaseClient();
  EXPECT_FALSE(client_->roomModel());
  EXPECT_FALSE(client_->factory());
  EXPECT_FALSE(client_->clientData());
  client_->releaseClient();  // nothing left: only logs
  Pump();
  EXPECT_TRUE(delegate_->lines().empty());
}

TEST_F(RTCClientEventsTest, KeyExchangeMethodThreeTurnsEncryptionOff) {
  // Each method gets its own client, since the option is read from the factory that client
  // creates. The method is set on the data beforehand. Methods 0 to 2 must leave encryption on.
  for (int64_t method : {0, 1, 2, 3}) {
    auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("t"));
    data->keyExchangeMethod = method;
    auto client = RTCClient::initWithParams(pub_, sub_, settings_, data, delegate_);
    client->createPeerConnectionFactory();
    EXPECT_EQ(client->factory()->options().disableEncryption, method == 3) << method;
    // These clients do not belong to the fixture, so each one is released here before the next is
    // made.
    client->releaseClient();
  }
}

TEST_F(RTCClientEventsTest, DuplicateSubscriptionWarningsWithoutAKnownUserCarryOnlyTheCode) {
  client_->onSubscribeUserAbnormal(7, false);
  client_->onSubscribeUserAbnormal(8, true);
  client_->onUnSubscribeUserAbnormal(9, false);
  Pump();
  // Only the first call, a subscription with false, also gives a "removed" line. The warning code
  // is 700 throughout; the JSON tells a subscription (480) from an unsubscription (481).
  EXPECT_EQ(delegate_->lines(), (std::vector<std::string>{"removed janus 7", "warn 700 SUBSRIBE_DUPLICATE_FAIL {\"code\":480}",
                                                          "warn 700 SUBSRIBE_DUPLICATE_FAIL {\"code\":480}",
                                                          "warn 700 UNSUBSRIBE_DUPLICATE_FAIL {\"code\":481}"}));
}

TEST_F(RTCClientEventsTest, RemoteUserStateFollowsPublishEventsAndIsForgottenOnLeave) {
  client_->createPeerConnectionFactory();
  // Kind 1 sets the video state and kind 0 the audio state, as the checks below show. Only the
  // change to false produces a line.
  client_->onRemotePublishStateChange(1, 7, true);
  client_->onRemotePublishStateChange(0, 7, false);
  EXPECT_EQ(delegate_->lines(), std::vector<std::string>{"unpublished 7"});
  EXPECT_EQ(client_->remoteVideoPlayState(7), true);
  EXPECT_EQ(client_->remoteAudioPlayState(7), false);
  // An unsubscribe offer for a handle without a connection is ignored.
  client_->unsubscriberHandleRemoteJsep(55, Json::Value(), {});
  delegate_->clear();
  // The handle is 99, but the line names user 7, taken from the second argument.
  client_->onLeaving(std::optional<int64_t>(99), 7);
  EXPECT_EQ(delegate_->lines(), std::vector<std::string>{"removed janus 7"});
}

// Volumes are clamped to 0..4; a volume that is no finite number changes nothing.
TEST_F(RTCClientEventsTest, VolumesAreClampedAndNonFiniteOnesRefused) {
  auto factory = MCloudRTCPeerConnectionFactory::init();
  auto source = factory->audioSourceWithConstraints(nullptr);
  auto track = factory->audioTrackWithSource(source, "a0");
  ASSERT_TRUE(track && track->source());
  // All rows run on the same track, so their order matters: NaN and infinity expect the 2.0 left
  // by the second row. Infinity is refused, not clamped to 4, while 7.5 becomes 4 and -1 becomes
  // 0.
  struct Case {
    float volume;
    double expected;
  } cases[] = {{7.5f, 4.0}, {2.0f, 2.0}, {std::numeric_limits<float>::quiet_NaN(), 2.0},
               {std::numeric_limits<float>::infinity(), 2.0}, {-1.0f, 0.0}};
  for (const auto& c : cases) {
    client_->setVolume(c.volume, track);
    EXPECT_EQ(track->source()->volume(), c.expected) << c.volume;
  }
}
