#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "engine/rtc_base/logging.h"
#include "engine/sdk/MCloudRTCCallbackLogger.h"
#include "engine/sdk/MCloudRTCFileLogger.h"
#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"
#include "engine/sdk/MCloudRTCSSLAdapter.h"

// The platform layer as the room SDK drives it: two connections on 127.0.0.1.
namespace {

// Serves as delegate of both a connection and its data channels. The callbacks store under mu and
// then wake Wait.
struct Delegate : MCloudRTCPeerConnectionDelegate, MCloudRTCDataChannelDelegate {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::shared_ptr<MCloudRTCDataChannel>> opened;
  std::vector<MCloudRTCDataBuffer> received;
  std::vector<MCloudRTCIceConnectionState> ice;
  // Has to be set right after the object is made, because channels opened by the peer get their
  // delegate from it. It is weak so that the object does not keep itself alive.
  std::weak_ptr<Delegate> self;

  void peerConnection(MCloudRTCPeerConnection*, MCloudRTCIceConnectionState s) override {
    std::lock_guard<std::mutex> l(mu);
    ice.push_back(s);
    cv.notify_all();
  }
  void peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCDataChannel> c) override {
    // The delegate is attached before the channel appears in opened, so a test that finds it there
    // can already expect its messages. It is done without holding mu, which the message callback
    // locks as well and which is not recursive.
    c->setDelegate(self);
    std::lock_guard<std::mutex> l(mu);
    opened.push_back(c);
    cv.notify_all();
  }
  void dataChannelDidChangeState(MCloudRTCDataChannel*) override { cv.notify_all(); }
  void dataChannel(MCloudRTCDataChannel*, const MCloudRTCDataBuffer& b) override {
    std::lock_guard<std::mutex> l(mu);
    received.push_back(b);
    cv.notify_all();
  }
  // The predicate runs with mu held, so it can read the vectors but must not lock mu itself. The
  // result is false if it still does not hold after 20 seconds.
  template <typename P>
  bool Wait(P pred) {
    std::unique_lock<std::mutex> l(mu);
    return cv.wait_for(l, std::chrono::seconds(20), pred);
  }
};

template <typename P>
bool Poll(P pred) {
  // 2000 rounds of 10 ms give about 20 seconds, the same patience as Delegate::Wait.
  for (int i = 0; i < 2000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The constraints the connection wrapper passes (UDP signalling mode, data channels on).
MCloudRTCMediaConstraints WrapperConstraints() {
  return MCloudRTCMediaConstraints({}, {{"DtlsSrtpKeyAgreement", "true"}, {"data", "true"}, {"kcpChannelConv", "1234"}});
}

MCloudRTCConfiguration Loopback() {
  MCloudRTCConfiguration c;
  c.sdpSemantics = MCloudRTCSdpSemanticsUnifiedPlan;
  c.audioJitterBufferMaxPackets = 300;
  // Restricts the connection to the loopback address, so the test does not depend on the machine's
  // network.
  c.localAddresses = {"127.0.0.1"};
  return c;
}

std::shared_ptr<MCloudRTCSessionDescription> Create(MCloudRTCPeerConnection& pc, bool offer,
                                                    const MCloudRTCMediaConstraints& c) {
  std::promise<std::shared_ptr<MCloudRTCSessionDescription>> p;
  // The callback refers to the local promise, which stays valid because the function returns only
  // after the value has arrived. The error is ignored here; callers check the description for
  // null.
  auto done = [&](std::shared_ptr<MCloudRTCSessionDescription> d, std::shared_ptr<MCloudRTCError>) { p.set_value(d); };
  if (offer) pc.offerForConstraints(c, done); else pc.answerForConstraints(c, done);
  return p.get_future().get();
}

// Returns the error handed to the callback, so null means success and callers expect a false
// result.
std::shared_ptr<MCloudRTCError> Set(MCloudRTCPeerConnection& pc, bool local, std::shared_ptr<MCloudRTCSessionDescription> d) {
  std::promise<std::shared_ptr<MCloudRTCError>> p;
  auto done = [&](std::shared_ptr<MCloudRTCError> e) { p.set_value(e); };
  if (local) pc.setLocalDescription(d, done); else pc.setRemoteDescription(d, done);
  return p.get_future().get();
}

TEST(MCloudRTCPeerConnection, ConnectsWithTheWrapperConstraintsAndCarriesBinaryBuffers) {
  ASSERT_TRUE(MCloudRTCInitializeSSL());
  auto fa = MCloudRTCPeerConnectionFactory::init(), fb = MCloudRTCPeerConnectionFactory::init();
  auto da = std::make_shared<Delegate>(), db = std::make_shared<Delegate>();
  da->self = da;
  db->self = db;
  auto a = fa->peerConnectionWithConfiguration(Loopback(), WrapperConstraints(), da);
  auto b = fb->peerConnectionWithConfiguration(Loopback(), WrapperConstraints(), db);
  ASSERT_TRUE(a && b);
  MCloudRTCDataChannelConfiguration unreliable;
  unreliable.isOrdered = false;
  unreliable.maxRetransmits = 10;
  // Both channels are created before the offer, so the offer already covers them and no second
  // negotiation is needed.
  auto ctrl = a->dataChannelForLabel("MRTC_CLIENT_SIGNAL", MCloudRTCDataChannelConfiguration());
  auto lossy = a->dataChannelForLabel("MRTC_CLIENT_UNRELIABLE_MESSAGE", unreliable);
  ASSERT_TRUE(ctrl && lossy);
  ctrl->setDelegate(da);
  auto video = a->addTransceiverOfType(MCloudRTCRtpMediaTypeVideo);

  MCloudRTCMediaConstraints receive({{"OfferToReceiveAudio", "true"}, {"OfferToReceiveVideo", "true"}}, {});
  auto offer = Create(*a, true, receive);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->type(), MCloudRTCSdpTypeOffer);
  EXPECT_NE(offer->sdp().find("m=audio"), std::string::npos);  // OfferToReceiveAudio added a receiver
  EXPECT_NE(offer->sdp().find("a=rtpmap:111 opus/48000/2"), std::string::npos);
  EXPECT_NE(offer->sdp().find("a=rtpmap:96 H264/90000"), std::string::npos);
  // The candidates are already part of the description, which is why the test never passes any
  // between the two connections separately.
  EXPECT_NE(offer->sdp().find("a=candidate:"), std::string::npos);
  // The order matters: a applies its offer locally before b receives it, and b can answer only
  // once it has the offer. After a has taken the answer its signalling state is stable again.
  EXPECT_FALSE(Set(*a, true, offer));
  EXPECT_FALSE(Set(*b, false, offer));
  auto answer = Create(*b, false, MCloudRTCMediaConstraints());
  ASSERT_TRUE(answer);
  EXPECT_FALSE(Set(*b, true, answer));
  EXPECT_FALSE(Set(*a, false, answer));
  EXPECT_EQ(a->signalingState(), MCloudRTCSignalingStateStable);
  ASSERT_TRUE(Poll([&] { return a->connectionState() == MCloudRTCPeerConnectionStateConnected; }));
  // b created no channel itself; both entries were announced by a over the connection.
  ASSERT_TRUE(db->Wait([&] { return db->opened.size() == 2; }));
  ASSERT_TRUE(Poll([&] { return ctrl->readyState() == MCloudRTCDataChannelStateOpen; }));

  // The UDP signalling framing of a text on type 4: 00 05 then the text.
  EXPECT_TRUE(ctrl->sendData(MCloudRTCDataBuffer::initWithData({0x00, 0x05, 'a', 'b', 'c'}, true)));
  ASSERT_TRUE(db->Wait([&] { return !db->received.empty(); }));
  EXPECT_EQ(db->received[0].data, (std::vector<uint8_t>{0x00, 0x05, 'a', 'b', 'c'}));
  EXPECT_TRUE(db->received[0].isBinary);
  for (auto& c : db->opened) {
    // The two channels may be announced in either order, so the reply channel is found by its
    // label.
    if (c->label() != "MRTC_CLIENT_SIGNAL") continue;
    EXPECT_TRUE(c->isOrdered());
    EXPECT_TRUE(c->sendData(MCloudRTCDataBuffer::initWithData({'o', 'k'}, false)));
  }
  ASSERT_TRUE(da->Wait([&] { return !da->received.empty(); }));
  EXPECT_FALSE(da->received[0].isBinary);

  // Bit rates of the connection wrapper's setMinBitrate: every encoding, kbps x 1000.
  auto params = video->sender()->parameters();
  for (auto& e : params.encodings) {
    e.maxBitrateBps = 1200 * 1000;
    e.minBitrateBps = 300 * 1000;
    e.maxFramerate = 20;
  }
  EXPECT_TRUE(video->sender()->setParameters(params));
  EXPECT_EQ(video->sender()->parameters().encodings[0].maxBitrateBps, 1200000);
  EXPECT_EQ(video->sender()->parameters().encodings[0].maxFramerate, 20);
  // The video transceiver was added before the offer brought in the audio receiver, so it holds
  // the first media section.
  EXPECT_EQ(video->mid(), "0");

  std::promise<std::vector<MCloudRTCLegacyStatsReport>> stats;
  a->statsWithCompletionHandler([&](std::vector<MCloudRTCLegacyStatsReport> r) { stats.set_value(r); });
  // Blocks until the handler has run, which keeps the promise it refers to alive.
  auto reports = stats.get_future().get();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].type, "googTransport");

  a->close();
  EXPECT_EQ(a->signalingState(), MCloudRTCSignalingStateClosed);
  b->close();
  EXPECT_TRUE(MCloudRTCCleanupSSL());
}

TEST(MCloudRTCPeerConnection, FactoryWithEncryptionDisabledOffersPlainRtp) {
  auto f = MCloudRTCPeerConnectionFactory::init();
  MCloudRTCPeerConnectionFactoryOptions o;
  o.disableEncryption = true;
  // The options are set before the connection is created from this factory.
  f->setOptions(o);
  auto d = std::make_shared<Delegate>();
  auto pc = f->peerConnectionWithConfiguration(
      Loopback(), MCloudRTCMediaConstraints({}, {{"DtlsSrtpKeyAgreement", "false"}}), d);
  ASSERT_TRUE(pc);
  // With DTLS turned off there is nothing to carry a data channel, so the call returns null
  // instead of a channel that never opens.
  EXPECT_EQ(pc->dataChannelForLabel("MRTC_CLIENT_SIGNAL", {}), nullptr);
  pc->addTransceiverOfType(MCloudRTCRtpMediaTypeAudio);
  auto offer = Create(*pc, true, MCloudRTCMediaConstraints());
  ASSERT_TRUE(offer);
  // The search cannot match an encrypted profile by accident: "RTP/SAVPF" has an S between the
  // slash and "AVPF".
  EXPECT_NE(offer->sdp().find("RTP/AVPF"), std::string::npos);
  EXPECT_EQ(offer->sdp().find("a=fingerprint"), std::string::npos);
  // Neither form of keying may be offered: no DTLS fingerprint and no SDES key line.
  EXPECT_EQ(offer->sdp().find("a=crypto"), std::string::npos);
}

TEST(MCloudRTCLoggers, CallbackAndFileLoggersReceiveEngineLines) {
  MCloudRTCCallbackLogger callback;
  std::mutex mu;
  std::vector<std::string> lines;
  // The two loggers get different thresholds, so the Info line must reach the file and not the
  // callback.
  callback.severity = MCloudRTCLoggingSeverityWarning;
  callback.startWithMessageAndSeverityHandler([&](const std::string& m, MCloudRTCLoggingSeverity) {
    std::lock_guard<std::mutex> l(mu);
    lines.push_back(m);
  });
  // The process id keeps test runs that overlap from sharing a directory.
  auto dir = std::filesystem::temp_directory_path() / ("mcloud-file-logger-" + std::to_string(getpid()));
  MCloudRTCFileLogger file(dir.string(), 64 * 1024);
  file.severity = MCloudRTCLoggingSeverityInfo;
  file.start();
  RTC_LOG(LS_WARNING) << "logger probe line";
  RTC_LOG(LS_INFO) << "info only for the file";
  // Waits for the callback before stopping it, in case the line is delivered with a delay. The
  // file is read only after its logger has stopped.
  ASSERT_TRUE(Poll([&] {
    std::lock_guard<std::mutex> l(mu);
    return !lines.empty();
  }));
  callback.stop();
  file.stop();
  {
    std::lock_guard<std::mutex> l(mu);
    // The probe has to be the first line the callback received, so an earlier warning from
    // elsewhere in the engine would fail this check.
    EXPECT_NE(lines[0].find("logger probe line"), std::string::npos);
    for (const auto& line : lines) EXPECT_EQ(line.find("info only"), std::string::npos);
  }
  auto data = file.logData();
  std::string text(data.begin(), data.end());
  EXPECT_NE(text.find("logger probe line"), std::string::npos);
  EXPECT_NE(text.find("info only for the file"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
