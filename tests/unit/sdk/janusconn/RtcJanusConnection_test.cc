#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "unit/sdk/config/RtcStateLogCapture.h"

// The wrapper before any negotiation: constraints, channels, message routing, bit rates, queues.
namespace {

struct NullDelegate : RtcConnectionDelegate {
  void rtcConnection(RtcJanusConnection*, int64_t) override {}
  void rtcConnection(RtcJanusConnection*, std::shared_ptr<MCloudRTCRtpTransceiver>) override {}
  void rtcConnection(RtcJanusConnection*, MCloudRTCDataChannel*, const MCloudRTCDataBuffer&) override {}
};

struct Config {
  bool data = false;
  bool prune = false;
  int64_t mode = 0;
  int64_t keyExchange = 0;
  int32_t conv = 0;
  int32_t jitter = 0;
};

std::shared_ptr<RtcRoomClientData> ClientData(const Config& c) {
  auto d = RtcRoomClientData::initSDKWithAppID("app", std::string("secret-token"));
  d->isEnableDataChannel = c.data;
  d->enablePruneSignal = c.prune;
  d->signalChannelMode = c.mode;
  d->keyExchangeMethod = c.keyExchange;
  d->kcpChannelConv = c.conv;
  d->audioJitterBufferSize = c.jitter;
  return d;
}

class RtcJanusConnectionTest : public ::testing::Test {
 protected:
  std::shared_ptr<RtcJanusConnection> Make(bool publisher, const Config& c) {
    auto w = RtcJanusConnection::initWithParams(publisher, ClientData(c), factory_, {}, delegate_);
    w->setDispatchQ(queue_);
    return w;
  }
  // Queued closes finish before the factory (and its threads) goes.
  void TearDown() override { queue_->syncQueue([] {}); }
  std::shared_ptr<MCloudRTCPeerConnectionFactory> factory_ = MCloudRTCPeerConnectionFactory::init();
  std::shared_ptr<NullDelegate> delegate_ = std::make_shared<NullDelegate>();
  std::shared_ptr<RtcDispatcherQ> queue_ = std::make_shared<RtcDispatcherQ>("pub");
};

TEST_F(RtcJanusConnectionTest, DefaultConstraintsFollowKeyExchangeDataAndMode) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    Config config;
    Map optional;
  } cases[] = {
      {{}, {{"DtlsSrtpKeyAgreement", "true"}}},
      {{.keyExchange = 1}, {{"DtlsSrtpKeyAgreement", "true"}}},
      {{.keyExchange = 2}, {{"DtlsSrtpKeyAgreement", "false"}}},
      {{.keyExchange = 3}, {{"DtlsSrtpKeyAgreement", "false"}}},
      {{.data = true}, {{"DtlsSrtpKeyAgreement", "true"}, {"data", "true"}}},
      // The KCP conversation only with data channels in the UDP signalling mode.
      {{.mode = 2, .conv = 77}, {{"DtlsSrtpKeyAgreement", "true"}}},
      {{.data = true, .mode = 1, .conv = 77}, {{"DtlsSrtpKeyAgreement", "true"}, {"data", "true"}}},
      {{.data = true, .mode = 2, .conv = 1234},
       {{"DtlsSrtpKeyAgreement", "true"}, {"data", "true"}, {"kcpChannelConv", "1234"}}},
  };
  for (const auto& c : cases) {
    auto constraints = Make(true, c.config)->defaultPeerConnectionConstraints();
    EXPECT_TRUE(constraints.mandatory().empty());
    EXPECT_EQ(constraints.optional(), c.optional);
  }
}

TEST_F(RtcJanusConnectionTest, CreatesTheChannelsOfItsRoleAndModeInOrder) {
  struct Case {
    bool publisher;
    Config config;
    std::vector<std::string> labels;
  } cases[] = {
      {true, {}, {}},
      {true, {.prune = true}, {}},
      {true, {.data = true}, {"MRTC_CLIENT_P2P_MESSAGE", "MRTC_CLIENT_MESSAGE", "MRTC_CLIENT_UNRELIABLE_MESSAGE"}},
      {true,
       {.data = true, .prune = true},
       {"MRTC_CLIENT_P2P_MESSAGE", "MRTC_CLIENT_MESSAGE", "MRTC_CLIENT_UNRELIABLE_MESSAGE",
        "MRTC_CLIENT_BROADCAST_EVENT", "MRTC_CLIENT_SIGNAL", "MRTC_CLIENT_P2P_EVENT"}},
      {false, {.data = true}, {"MRTC_CLIENT_SIGNAL", "MRTC_CLIENT_UNRELIABLE_MESSAGE", "MRTC_CLIENT_BROADCAST_EVENT"}},
  };
  for (const auto& c : cases) {
    auto w = Make(c.publisher, c.config);
    ASSERT_TRUE(w->createPeerConnection());
    w->createDataChannels();
    std::vector<std::shared_ptr<MCloudRTCDataChannel>> all = {
        w->dcPubClientP2P(),   w->dcPubClientBroadcast(), w->dcPubClientUBroadcast(),
        w->dcPubInnerBroadcast(), w->dcPubInnerCtrl(),    w->dcPubInnerP2P(),
        w->dcSubInnerCtrl(),   w->dcSubClientUBroadcast(), w->dcSubInnerUBroadcast()};
    std::vector<std::shared_ptr<MCloudRTCDataChannel>> made;
    for (auto& ch : all)
      if (ch) made.push_back(ch);
    // Channel ids follow creation order.
    std::sort(made.begin(), made.end(), [](auto& a, auto& b) { return a->channelId() < b->channelId(); });
    std::vector<std::string> labels;
    for (auto& ch : made) {
      labels.push_back(ch->label());
      bool unreliable = ch->label() == "MRTC_CLIENT_UNRELIABLE_MESSAGE" || ch->label() == "MRTC_CLIENT_BROADCAST_EVENT";
      EXPECT_EQ(ch->isOrdered(), !unreliable) << ch->label();
      EXPECT_EQ(ch->maxRetransmits(), unreliable ? 10 : -1) << ch->label();
      EXPECT_EQ(ch->maxPacketLifeTime(), -1) << ch->label();
      EXPECT_EQ(ch->delegate().get(), w.get());
    }
    EXPECT_EQ(labels, c.labels);
    w->closeConnection();
  }
}

TEST_F(RtcJanusConnectionTest, PublisherWithoutDataChannelsCreatesNoChannelAndNoDataConstraint) {
  auto w = Make(true, {});
  ASSERT_TRUE(w->createPeerConnection());
  w->createDataChannels();
  EXPECT_FALSE(w->defaultPeerConnectionConstraints().valueForKey("data"));
  for (int type = 0; type < 6; ++type) EXPECT_FALSE(w->findDataChannelByType(type));
  // Silent, and the text itself (a user's message) never reaches a log line, only its size.
  RtcStateLogCapture log;
  w->onSendMessage(0, 0, "nothing to send it on");
  EXPECT_FALSE(log.contains("nothing to send")) << log.joined();
  EXPECT_TRUE(log.contains("length:21")) << log.joined();
}

TEST_F(RtcJanusConnectionTest, FindsTheChannelOfEachDirectionZeroType) {
  auto w = Make(true, {.data = true, .prune = true, .mode = 2});
  ASSERT_TRUE(w->createPeerConnection());
  w->createDataChannels();
  EXPECT_EQ(w->findDataChannelByType(0), w->dcPubClientP2P());
  EXPECT_EQ(w->findDataChannelByType(1), w->dcPubClientBroadcast());
  EXPECT_EQ(w->findDataChannelByType(2), w->dcPubClientUBroadcast());
  EXPECT_EQ(w->findDataChannelByType(3), w->dcPubInnerBroadcast());
  EXPECT_EQ(w->findDataChannelByType(4), w->dcPubInnerCtrl());
  EXPECT_EQ(w->findDataChannelByType(5), w->dcPubInnerP2P());
  // Type 6 is a send type of the UDP mode only, never a lookup type.
  EXPECT_FALSE(w->findDataChannelByType(6));
  EXPECT_FALSE(w->findDataChannelByType(-1));
  EXPECT_FALSE(w->findDataChannelByType(7));
  w->closeConnection();
}

TEST(RtcJanusConnectionFraming, UdpModePrefixesZeroAndTheChannelCode) {
  EXPECT_EQ(RtcJanusConnection::framedPayload(2, 5, "abc"), (std::vector<uint8_t>{0x00, 0x05, 'a', 'b', 'c'}));
  EXPECT_EQ(RtcJanusConnection::framedPayload(2, 10, ""), (std::vector<uint8_t>{0x00, 0x0a}));
  EXPECT_EQ(RtcJanusConnection::framedPayload(0, 5, "abc"), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(RtcJanusConnection::framedPayload(1, 5, "\xc3\xa9"), (std::vector<uint8_t>{0xc3, 0xa9}));
}

TEST(RtcJanusConnectionIceState, NamesTheEightStatesAndNothingElse) {
  const char* names[] = {"RTCIceConnectionStateNew",       "RTCIceConnectionStateChecking",
                         "RTCIceConnectionStateConnected", "RTCIceConnectionStateCompleted",
                         "RTCIceConnectionStateFailed",    "RTCIceConnectionStateDisconnected",
                         "RTCIceConnectionStateClosed",    "RTCIceConnectionStateCount"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RtcJanusConnection::getIceStateString(i), names[i]);
  EXPECT_FALSE(RtcJanusConnection::getIceStateString(-1));
  EXPECT_FALSE(RtcJanusConnection::getIceStateString(8));
}

TEST_F(RtcJanusConnectionTest, CreatePeerConnectionKeepsALiveOneAndReplacesAClosedOne) {
  auto w = Make(true, {.data = true, .jitter = 120});
  auto first = w->createPeerConnection();
  ASSERT_TRUE(first);
  EXPECT_EQ(w->createPeerConnection(), first);
  w->createDataChannels();
  ASSERT_TRUE(w->dcPubClientP2P());
  w->closeConnection();  // the test thread is not on the queue: wait for it
  queue_->syncQueue([] {});
  EXPECT_FALSE(w->pc());
  EXPECT_FALSE(w->dcPubClientP2P());
  EXPECT_EQ(first->connectionState(), MCloudRTCPeerConnectionStateClosed);
  EXPECT_FALSE(first->delegate());
  auto second = w->createPeerConnection();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // A connection closed behind the wrapper's back is replaced too.
  second->close();
  auto third = w->createPeerConnection();
  EXPECT_NE(third, second);
  w->closeConnection();
}

TEST_F(RtcJanusConnectionTest, QueuedCallsWithoutPeerConnectionOrQueueCompleteWithAnError) {
  auto w = Make(true, {});
  std::promise<std::shared_ptr<MCloudRTCError>> offered, set;
  w->offerForConstraints({}, [&](auto sdp, auto e) {
    EXPECT_FALSE(sdp);
    EXPECT_TRUE(queue_->isCurrentQueue());
    offered.set_value(e);
  });
  w->setRemoteDescription(MCloudRTCSessionDescription::initWithType(MCloudRTCSdpTypeOffer, "v=0\r\n"),
                          [&](auto e) { set.set_value(e); });
  EXPECT_TRUE(offered.get_future().get());
  EXPECT_TRUE(set.get_future().get());

  auto unqueued = RtcJanusConnection::initWithParams(false, ClientData({}), factory_, {}, delegate_);
  ASSERT_TRUE(unqueued->createPeerConnection());
  std::shared_ptr<MCloudRTCError> error;
  unqueued->answerForConstraints({}, [&](auto, auto e) { error = e; });
  EXPECT_TRUE(error);
  unqueued->closeConnection();  // closes in place
  EXPECT_FALSE(unqueued->pc());
}

TEST_F(RtcJanusConnectionTest, EngineFailureReachesTheCallerOnTheQueue) {
  auto w = Make(false, {});
  ASSERT_TRUE(w->createPeerConnection());
  std::promise<std::shared_ptr<MCloudRTCError>> done;
  w->setRemoteDescription(MCloudRTCSessionDescription::initWithType(MCloudRTCSdpTypeOffer, "not sdp"), [&](auto e) {
    EXPECT_TRUE(queue_->isCurrentQueue());
    done.set_value(e);
  });
  auto e = done.get_future().get();
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->message.empty());
  w->closeConnection();
}

TEST_F(RtcJanusConnectionTest, SetMinBitrateWritesEveryEncodingOnlyWithAPositiveMaximum) {
  auto w = Make(true, {});
  auto pc = w->createPeerConnection();
  ASSERT_TRUE(pc);
  auto video = pc->addTransceiverOfType(MCloudRTCRtpMediaTypeVideo);
  auto audio = pc->addTransceiverOfType(MCloudRTCRtpMediaTypeAudio);
  ASSERT_TRUE(video && audio);

  RtcJanusConnection::setMinBitrate(300, 0, 15, video->sender());
  EXPECT_FALSE(video->sender()->parameters().encodings[0].maxBitrateBps);
  RtcJanusConnection::setMinBitrate(300, 1200, 20, video->sender());
  auto e = video->sender()->parameters().encodings[0];
  EXPECT_EQ(e.maxBitrateBps, 1200000);
  EXPECT_EQ(e.minBitrateBps, 300000);
  EXPECT_EQ(e.maxFramerate, 20);
  // kbps beyond the engine's int range saturates instead of wrapping.
  RtcJanusConnection::setMinBitrate(0, 3000000, 20, video->sender());
  EXPECT_EQ(video->sender()->parameters().encodings[0].maxBitrateBps, INT_MAX);

  RtcJanusConnection::setMinBitrate2(16, 64, audio->sender());
  auto a = audio->sender()->parameters().encodings[0];
  EXPECT_EQ(a.maxBitrateBps, 64000);
  EXPECT_EQ(a.minBitrateBps, 16000);
  EXPECT_FALSE(a.maxFramerate);
  RtcJanusConnection::setMinBitrate(1, 2, 3, nullptr);  // no sender: nothing
  w->closeConnection();
}

}  // namespace

namespace {

struct IceRecorder : NullDelegate {
  void rtcConnection(RtcJanusConnection*, int64_t state) override {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(state);
  }
  std::vector<int64_t> Get() {
    std::lock_guard<std::mutex> lock(mutex);
    return states;
  }
  std::mutex mutex;
  std::vector<int64_t> states;
};

}  // namespace

// An ICE state that comes during an unfinished negotiation is held, and passed on once the
// signalling state is stable again; one already passed on is not repeated.
TEST_F(RtcJanusConnectionTest, IceStateDuringANegotiationIsDeliveredWhenItIsStable) {
  auto recorder = std::make_shared<IceRecorder>();
  auto w = RtcJanusConnection::initWithParams(true, ClientData({}), factory_, {}, recorder);
  w->setDispatchQ(queue_);
  auto pc = w->createPeerConnection();
  ASSERT_TRUE(pc);
  pc->addTransceiverOfType(MCloudRTCRtpMediaTypeAudio);
  std::promise<std::shared_ptr<MCloudRTCSessionDescription>> offer;
  w->offerForConstraints(MCloudRTCMediaConstraints(), [&](auto sdp, auto) { offer.set_value(sdp); });
  auto sdp = offer.get_future().get();
  ASSERT_TRUE(sdp);
  std::promise<void> set;
  w->setLocalDescription(sdp, [&](auto) { set.set_value(); });
  set.get_future().get();
  ASSERT_NE(pc->signalingState(), MCloudRTCSignalingStateStable);

  w->peerConnection(pc.get(), MCloudRTCIceConnectionStateChecking);
  w->peerConnection(pc.get(), MCloudRTCIceConnectionStateFailed);
  EXPECT_TRUE(recorder->Get().empty());
  w->peerConnection(pc.get(), MCloudRTCSignalingStateHaveLocalOffer);
  EXPECT_TRUE(recorder->Get().empty());
  w->peerConnection(pc.get(), MCloudRTCSignalingStateStable);
  EXPECT_EQ(recorder->Get(), std::vector<int64_t>{MCloudRTCIceConnectionStateFailed});
  w->peerConnection(pc.get(), MCloudRTCSignalingStateStable);
  EXPECT_EQ(recorder->Get().size(), 1u);
  w->closeConnection();
}
