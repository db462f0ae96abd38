/*
 * Connects two RtcJanusConnection wrappers in one process and checks what each side reports to its
 * delegate and media channel. A Side owns one wrapper with its queue and recorders, Negotiate
 * carries one offer and answer between two Sides, and the tests then send messages or close.
 * Describe and Apply turn the wrappers' callbacks into blocking calls. Callback results land in
 * Recorder and MediaChannel under their mutexes, and the tests wait for them with Wait or Poll.
 * The offerer needs its peer connection first, then its data channels, then Negotiate, which
 * expects a data section in the offer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"

// Two wrappers, our engine on both ends, negotiated through the wrappers' own queued calls. Runs in
// a namespace with only loopback, so the wrappers' default gathering finds 127.0.0.1 alone.
namespace {

using namespace std::chrono_literals;

struct Received {
  std::string label;
  std::vector<uint8_t> data;
  bool binary;
  // The ordering lets messages sit in a std::multiset, so two sets compare equal whatever order
  // the messages arrived in.
  bool operator<(const Received& o) const { return std::tie(label, data, binary) < std::tie(o.label, o.data, o.binary); }
  bool operator==(const Received& o) const { return label == o.label && data == o.data && binary == o.binary; }
};

struct Recorder : RtcConnectionDelegate {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int64_t> ice;
  std::vector<Received> messages;
  std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>> transceivers;
  bool closed = false;
  int afterClose = 0;

  // Must be called with mu held, as the callbacks do after storing their event. Events count
  // towards afterClose only once a test has set closed, so those reported earlier or during the
  // close itself are not held against the wrapper.
  void Note() {
    if (closed) ++afterClose;
    cv.notify_all();
  }
  void rtcConnection(RtcJanusConnection*, int64_t state) override {
    std::lock_guard<std::mutex> l(mu);
    ice.push_back(state);
    Note();
  }
  void rtcConnection(RtcJanusConnection*, std::shared_ptr<MCloudRTCRtpTransceiver> t) override {
    std::lock_guard<std::mutex> l(mu);
    transceivers.push_back(t);
    Note();
  }
  void rtcConnection(RtcJanusConnection*, MCloudRTCDataChannel* c, const MCloudRTCDataBuffer& b) override {
    std::lock_guard<std::mutex> l(mu);
    messages.push_back({c->label(), b.data, b.isBinary});
    Note();
  }
  // The predicate runs with mu held, so it reads the fields directly; calling Messages() in it
  // would lock the same non-recursive mutex twice. On a time-out the result is the predicate's
  // last value.
  template <typename P>
  bool Wait(P pred, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> l(mu);
    return cv.wait_for(l, timeout, pred);
  }
};

struct MediaChannel : RtcJanusMediaChannel {
  std::mutex mu;
  std::vector<int64_t> events;
  void broadcastEvent(int64_t type) override {
    std::lock_guard<std::mutex> l(mu);
    events.push_back(type);
  }
  std::vector<int64_t> Events() {
    std::lock_guard<std::mutex> l(mu);
    return events;
  }
};

// For state that changes without waking a condition variable: up to 2000 tries, 10 ms apart, so
// about 20 seconds plus the time the predicate takes.
template <typename P>
bool Poll(P pred) {
  for (int i = 0; i < 2000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The default member initialisers run before the constructor body, so factory, recorder and media
// already exist when initWithParams receives them.
struct Side {
  Side(bool publisher, int64_t mode, const std::string& queueName) {
    auto data = RtcRoomClientData::initSDKWithAppID("app", std::string("secret-token"));
    data->isEnableDataChannel = true;
    data->enablePruneSignal = true;
    data->signalChannelMode = mode;
    data->kcpChannelConv = 4242;
    queue = std::make_shared<RtcDispatcherQ>(queueName);
    wrapper = RtcJanusConnection::initWithParams(publisher, data, factory, media, recorder);
    wrapper->setDispatchQ(queue);
  }
  ~Side() {
    wrapper->closeConnection();
    wrapper->closeDataChannel();
    // An empty synchronous task waits behind work already queued, so the close calls' queued work
    // is done before the wrapper is released.
    queue->syncQueue([] {});
    wrapper.reset();
  }
  std::shared_ptr<MCloudRTCPeerConnectionFactory> factory = MCloudRTCPeerConnectionFactory::init();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::shared_ptr<MediaChannel> media = std::make_shared<MediaChannel>();
  std::shared_ptr<RtcDispatcherQ> queue;
  std::shared_ptr<RtcJanusConnection> wrapper;
};

// The callback holds references to this stack frame, which stay valid because get() blocks until
// set_value has run. Don't call it from the wrapper's own work queue: the callback is expected
// there, and that queue would be blocked waiting for it.
std::shared_ptr<MCloudRTCSessionDescription> Describe(RtcJanusConnection& w, bool offer) {
  std::promise<std::shared_ptr<MCloudRTCSessionDescription>> p;
  auto done = [&](std::shared_ptr<MCloudRTCSessionDescription> d, std::shared_ptr<MCloudRTCError> e) {
    EXPECT_TRUE(w.workQ()->isCurrentQueue());
    // The streamed message is evaluated only if the expectation fails, so e is not dereferenced
    // when it is null.
    EXPECT_FALSE(e) << e->message;
    p.set_value(d);
  };
  if (offer) w.offerForConstraints({}, done); else w.answerForConstraints({}, done);
  return p.get_future().get();
}

// Blocks like Describe, but hands the error back to the caller; a null result means the
// description was applied.
std::shared_ptr<MCloudRTCError> Apply(RtcJanusConnection& w, bool local, std::shared_ptr<MCloudRTCSessionDescription> d) {
  std::promise<std::shared_ptr<MCloudRTCError>> p;
  auto done = [&](std::shared_ptr<MCloudRTCError> e) {
    EXPECT_TRUE(w.workQ()->isCurrentQueue());
    p.set_value(e);
  };
  if (local) w.setLocalDescription(d, done); else w.setRemoteDescription(d, done);
  return p.get_future().get();
}

// Each description is applied locally by its maker before the far side gets it, and the answerer
// can only answer once it holds the remote offer. The function returns void because the ASSERT
// macros need that.
void Negotiate(Side& offerer, Side& answerer) {
  auto offer = Describe(*offerer.wrapper, true);
  ASSERT_TRUE(offer);
  ASSERT_NE(offer->sdp().find("m=application"), std::string::npos);
  ASSERT_FALSE(Apply(*offerer.wrapper, true, offer));
  ASSERT_FALSE(Apply(*answerer.wrapper, false, offer));
  auto answer = Describe(*answerer.wrapper, false);
  ASSERT_TRUE(answer);
  ASSERT_FALSE(Apply(*answerer.wrapper, true, answer));
  ASSERT_FALSE(Apply(*offerer.wrapper, false, answer));
}

// Searches the whole history rather than the latest state, since a connection may already have
// moved on from connected to completed.
bool Connected(Recorder& r) {
  return r.Wait([&] {
    for (auto s : r.ice)
      if (s == MCloudRTCIceConnectionStateConnected || s == MCloudRTCIceConnectionStateCompleted) return true;
    return false;
  });
}

// Null channels are skipped, so one list serves both roles: a publisher and a subscriber each fill
// only some of the nine. A wrapper with none of them passes at once.
bool AllOpen(RtcJanusConnection& w) {
  return Poll([&] {
    for (auto c : {w.dcPubClientP2P(), w.dcPubClientBroadcast(), w.dcPubClientUBroadcast(), w.dcPubInnerBroadcast(),
                   w.dcPubInnerCtrl(), w.dcPubInnerP2P(), w.dcSubInnerCtrl(), w.dcSubClientUBroadcast(),
                   w.dcSubInnerUBroadcast()})
      if (c && c->readyState() != MCloudRTCDataChannelStateOpen) return false;
    return true;
  });
}

bool Unreliable(const std::string& label) {
  return label == "MRTC_CLIENT_UNRELIABLE_MESSAGE" || label == "MRTC_CLIENT_BROADCAST_EVENT";
}

// What a direction-0 text of each type becomes on the far side.
std::multiset<Received> Expected(int64_t mode, const std::string& prefix) {
  // Types 0 and 5 share a code but not a label, while 3 and 6 share a label but not a code. Type 7
  // has no row, so a message arriving for it would break the comparison.
  struct Row {
    int type;
    const char* label;
    int code;
  } rows[] = {{0, "MRTC_CLIENT_P2P_MESSAGE", 3}, {1, "MRTC_CLIENT_MESSAGE", 7},
              {2, "MRTC_CLIENT_UNRELIABLE_MESSAGE", 8}, {3, "MRTC_CLIENT_BROADCAST_EVENT", 1},
              {4, "MRTC_CLIENT_SIGNAL", 5}, {5, "MRTC_CLIENT_P2P_EVENT", 3}, {6, "MRTC_CLIENT_BROADCAST_EVENT", 10}};
  std::multiset<Received> out;
  for (const auto& r : rows) {
    // Type 6 is expected in mode 2 only, which gives seven messages there and six in mode 0.
    if (r.type == 6 && mode != 2) continue;
    std::string text = prefix + std::to_string(r.type);
    std::vector<uint8_t> bytes;
    // Mode 2 puts two bytes before the text. Type 4 with prefix "from-a-" becomes 00 05 followed
    // by "from-a-4"; in mode 0 it is just "from-a-4".
    if (mode == 2) bytes = {0x00, static_cast<uint8_t>(r.code)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    // Every message is expected as binary, although a string was sent.
    out.insert({r.label, bytes, true});
  }
  return out;
}

// Sends eight texts on purpose, more than Expected lists, so the tests also see that the surplus
// types deliver nothing.
void SendAll(RtcJanusConnection& w, const std::string& prefix) {
  for (int type = 0; type <= 7; ++type) w.onSendMessage(0, type, prefix + std::to_string(type));
}

std::multiset<Received> Messages(Recorder& r) {
  std::lock_guard<std::mutex> l(r.mu);
  return {r.messages.begin(), r.messages.end()};
}

// Runs before main, as a namespace-scope object, so the level is set before any test starts. Only
// the presence of the variable matters, not its value.
struct VerboseLogs { VerboseLogs() { if (getenv("JC_VERBOSE")) MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityInfo); } } verboseLogs;
class RtcJanusConnectionLoopback : public ::testing::TestWithParam<int64_t> {};

TEST_P(RtcJanusConnectionLoopback, PublishersOpenTheSixChannelsAndExchangeEveryTypeBothWays) {
  const int64_t mode = GetParam();
  Side a(true, mode, "pub"), b(true, mode, "pub-peer");
  ASSERT_TRUE(a.wrapper->createPeerConnection() && b.wrapper->createPeerConnection());
  a.wrapper->createDataChannels();
  b.wrapper->createDataChannels();
  // Added before the offer is made, so that the offer carries a video section and the far side
  // reports a transceiver for it.
  ASSERT_TRUE(a.wrapper->pc()->addTransceiverOfType(MCloudRTCRtpMediaTypeVideo));
  Negotiate(a, b);
  // The offerer connects once the answer is applied, so its report always passes the stable-signalling
  // rule; the answerer's engine may connect while it still holds the remote offer, and that report
  // is held back by the same rule.
  ASSERT_TRUE(Connected(*a.recorder));
  {
    // The lock keeps the vector from growing while back() is read.
    std::lock_guard<std::mutex> l(a.recorder->mu);
    EXPECT_EQ(a.wrapper->peerConnecStates(), a.recorder->ice.back());
  }
  ASSERT_TRUE(b.recorder->Wait([&] { return !b.recorder->transceivers.empty(); }));
  EXPECT_EQ(b.recorder->transceivers[0]->mediaType(), MCloudRTCRtpMediaTypeVideo);

  // Each side learns the other's six channels, with their reliability, and broadcasts 0 for each.
  for (Side* s : {&a, &b}) {
    ASSERT_TRUE(Poll([&] { return s->wrapper->dataChannels().size() == 6; }));
    for (const auto& [label, c] : s->wrapper->dataChannels()) {
      EXPECT_EQ(c->isOrdered(), !Unreliable(label)) << label;
      EXPECT_EQ(c->maxRetransmits(), Unreliable(label) ? 10 : -1) << label;
      EXPECT_EQ(c->delegate().get(), s->wrapper.get());
    }
    EXPECT_EQ(s->media->Events(), std::vector<int64_t>(6, 0));
    // The later comparison is exact, so a message that a channel still opening failed to carry
    // would leave the set short.
    ASSERT_TRUE(AllOpen(*s->wrapper));
  }

  SendAll(*a.wrapper, "from-a-");
  SendAll(*b.wrapper, "from-b-");
  auto wantAtB = Expected(mode, "from-a-"), wantAtA = Expected(mode, "from-b-");
  // Waits for at least the expected number, not exactly that number; the comparison below then
  // catches surplus messages that have arrived too.
  ASSERT_TRUE(b.recorder->Wait([&] { return b.recorder->messages.size() >= wantAtB.size(); }));
  ASSERT_TRUE(a.recorder->Wait([&] { return a.recorder->messages.size() >= wantAtA.size(); }));
  EXPECT_EQ(Messages(*b.recorder), wantAtB);
  EXPECT_EQ(Messages(*a.recorder), wantAtA);
}

TEST_P(RtcJanusConnectionLoopback, SubscriberSendsEveryOtherDirectionOnItsSignalChannel) {
  const int64_t mode = GetParam();
  Side sub(false, mode, "sub"), pub(true, mode, "pub");
  ASSERT_TRUE(sub.wrapper->createPeerConnection() && pub.wrapper->createPeerConnection());
  // Only the subscriber creates channels here, so the three the publisher learns about all come
  // from the far side.
  sub.wrapper->createDataChannels();
  Negotiate(sub, pub);
  ASSERT_TRUE(Poll([&] { return pub.wrapper->dataChannels().size() == 3; }));
  ASSERT_TRUE(AllOpen(*sub.wrapper));
  EXPECT_TRUE(sub.media->Events().empty());  // only the publisher broadcasts
  EXPECT_EQ(pub.media->Events(), std::vector<int64_t>(3, 0));

  sub.wrapper->onSendMessage(0, 0, "no channel for this");  // a subscriber has no direction-0 channel
  sub.wrapper->onSendMessage(1, 3, "abc");
  // Directions 1 and 7 with types 3 and 0 end up on the same label, and in mode 2 with the same
  // code 5: outside direction 0 the type makes no difference here.
  sub.wrapper->onSendMessage(7, 0, "xyz");
  std::vector<uint8_t> abc = {'a', 'b', 'c'}, xyz = {'x', 'y', 'z'};
  if (mode == 2) {
    // In mode 2 "abc" arrives as the five bytes 00 05 61 62 63.
    abc.insert(abc.begin(), {0x00, 0x05});
    xyz.insert(xyz.begin(), {0x00, 0x05});
  }
  ASSERT_TRUE(pub.recorder->Wait([&] { return pub.recorder->messages.size() >= 2; }));
  EXPECT_EQ(Messages(*pub.recorder),
            (std::multiset<Received>{{"MRTC_CLIENT_SIGNAL", abc, true}, {"MRTC_CLIENT_SIGNAL", xyz, true}}));
}

INSTANTIATE_TEST_SUITE_P(RtcJanusConnection, RtcJanusConnectionLoopback, ::testing::Values(0, 2),
                         [](const auto& info) { return info.param == 2 ? "UdpSignalling" : "WebSocketSignalling"; });

TEST(RtcJanusConnectionLoopbackIce, StateDuringUnfinishedNegotiationNeverReachesTheDelegate) {
  Side a(true, 0, "pub");
  ASSERT_TRUE(a.wrapper->createPeerConnection());
  a.wrapper->createDataChannels();
  auto offer = Describe(*a.wrapper, true);
  ASSERT_FALSE(Apply(*a.wrapper, true, offer));
  auto pc = a.wrapper->pc();
  ASSERT_EQ(pc->signalingState(), MCloudRTCSignalingStateHaveLocalOffer);
  // Calls the wrapper's engine callback directly while the local offer has no answer yet. The
  // report must be dropped: nothing is recorded and the stored state stays 0.
  a.wrapper->peerConnection(pc.get(), MCloudRTCIceConnectionStateChecking);
  EXPECT_TRUE(a.recorder->ice.empty());
  EXPECT_EQ(a.wrapper->peerConnecStates(), 0);
}

TEST(RtcJanusConnectionLoopbackClose, NothingReachesTheDelegateAfterClose) {
  Side a(true, 0, "pub"), b(true, 0, "pub-peer");
  ASSERT_TRUE(a.wrapper->createPeerConnection() && b.wrapper->createPeerConnection());
  a.wrapper->createDataChannels();
  b.wrapper->createDataChannels();
  Negotiate(a, b);
  ASSERT_TRUE(Poll([&] { return a.wrapper->dataChannels().size() == 6 && b.wrapper->dataChannels().size() == 6; }));
  ASSERT_TRUE(AllOpen(*a.wrapper) && AllOpen(*b.wrapper));
  // Taken before the close because the wrapper drops its own pointers; these keep the old objects
  // alive for the checks on their state and delegates.
  auto oldPc = a.wrapper->pc();
  auto oldCtrl = a.wrapper->dcPubInnerCtrl();

  a.wrapper->closeConnection();
  // Lets the queued part of the close finish first, so closed is set only after any events the
  // close itself produced.
  a.queue->syncQueue([] {});
  {
    std::lock_guard<std::mutex> l(a.recorder->mu);
    a.recorder->closed = true;
  }
  EXPECT_FALSE(a.wrapper->pc());
  EXPECT_FALSE(a.wrapper->dcPubClientP2P());
  EXPECT_FALSE(a.wrapper->dcPubInnerCtrl());
  EXPECT_EQ(oldPc->connectionState(), MCloudRTCPeerConnectionStateClosed);
  EXPECT_FALSE(oldPc->delegate());
  EXPECT_FALSE(oldCtrl->delegate());
  EXPECT_EQ(a.wrapper->dataChannels().size(), 6u);  // the remote channels stay until closeDataChannel
  a.wrapper->closeDataChannel();
  EXPECT_TRUE(a.wrapper->dataChannels().empty());

  // The peer keeps sending on every channel; the closed side reports nothing.
  SendAll(*b.wrapper, "late-");
  // Success means this wait times out, so a passing run spends the full second here.
  EXPECT_FALSE(a.recorder->Wait([&] { return a.recorder->afterClose > 0; }, 1s));
  a.wrapper->onSendMessage(0, 4, "after close");  // silent
  // A closed wrapper makes a new connection.
  auto again = a.wrapper->createPeerConnection();
  ASSERT_TRUE(again);
  // oldPc still holds the first connection, so the new one cannot have reused its address and the
  // pointers truly tell them apart.
  EXPECT_NE(again, oldPc);
}

}  // namespace
