/*
 * Connects a publisher RtcJanusConnection to a Chromium page and checks the bytes that each
 * message type puts on its data channel, in both directions. Recorder gathers what the wrapper
 * reports through its delegate, while Chromium's view arrives as JSON events. The steps build on
 * each other: channels exist before the offer, descriptions are set in turn, and traffic starts
 * once ICE is connected and the channels are open. The last part lets Chromium open channels of
 * its own and then closes the connection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"
#include "support/chromium_peer.h"

// The publisher wrapper of the pruned mode, UDP signalling framing, against headless Chromium's
// peer connection: Chromium answers, sees the six channels with their reliability, reports every
// message type's bytes and echoes them reversed.
namespace {

using namespace std::chrono_literals;
using test_support::ChromiumPeer;

// Callbacks may come from other threads, so they store under mu and wake Wait().
struct Recorder : RtcConnectionDelegate {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int64_t> ice;
  // Echoes on different channels may arrive in any order and two message types share a label, so
  // the comparison ignores order but keeps duplicates.
  std::multiset<std::pair<std::string, std::vector<uint8_t>>> binary;
  std::vector<std::string> texts;
  void rtcConnection(RtcJanusConnection*, int64_t state) override {
    std::lock_guard<std::mutex> l(mu);
    ice.push_back(state);
    cv.notify_all();
  }
  void rtcConnection(RtcJanusConnection*, std::shared_ptr<MCloudRTCRtpTransceiver>) override {}
  void rtcConnection(RtcJanusConnection*, MCloudRTCDataChannel* c, const MCloudRTCDataBuffer& b) override {
    std::lock_guard<std::mutex> l(mu);
    // Text is kept apart from binary data, so the string Chromium sends at the end doesn't mix
    // with the echoes.
    if (b.isBinary) binary.insert({c->label(), b.data}); else texts.push_back(c->label() + ":" + std::string(b.data.begin(), b.data.end()));
    cv.notify_all();
  }
  // The predicate runs with mu held, so it may read the fields directly but must not lock mu
  // again. The result is false if it still fails after 30 seconds.
  template <typename P>
  bool Wait(P pred) {
    std::unique_lock<std::mutex> l(mu);
    return cv.wait_for(l, 30s, pred);
  }
};

struct MediaChannel : RtcJanusMediaChannel {
  std::atomic<int> broadcasts{0};
  void broadcastEvent(int64_t type) override {
    if (type == 0) ++broadcasts;
  }
};

std::string Base64(const std::vector<uint8_t>& in) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // Missing bytes count as zero and their characters become '='. For example, 00 03 7b gives the
    // six-bit groups 0, 0, 13 and 59, which is "AAN7"; one leftover byte gives two characters and
    // "==".
    uint32_t n = in[i] << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) | (i + 2 < in.size() ? in[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// These two labels are expected to be unordered with at most 10 retransmissions, the others
// ordered with no limit.
bool Unreliable(const std::string& label) {
  return label == "MRTC_CLIENT_UNRELIABLE_MESSAGE" || label == "MRTC_CLIENT_BROADCAST_EVENT";
}

TEST(RtcJanusConnectionChromium, PrunedPublisherChannelsAndUdpFramingReachChromiumAndBack) {
  ChromiumPeer chromium(MRTC_SOURCE_DIR "/tests/support/chromium_peer.py");
  ASSERT_TRUE(chromium.WaitEvent("ready", 60)) << chromium.Transcript();

  auto factory = MCloudRTCPeerConnectionFactory::init();
  auto recorder = std::make_shared<Recorder>();
  auto media = std::make_shared<MediaChannel>();
  auto queue = std::make_shared<RtcDispatcherQ>("pub");
  auto data = RtcRoomClientData::initSDKWithAppID("app", std::string("secret-token"));
  data->isEnableDataChannel = true;
  data->enablePruneSignal = true;
  data->signalChannelMode = 2;
  data->kcpChannelConv = 99;
  auto w = RtcJanusConnection::initWithParams(true, data, factory, media, recorder);
  w->setDispatchQ(queue);
  ASSERT_TRUE(w->createPeerConnection());
  // The channels must exist before the offer is made, because an offer gets a data section only if
  // a channel has been created by then.
  w->createDataChannels();

  // The callback captures the promise by reference; get() holds the test here until it has run, so
  // the promise outlives it. The same pattern serves both descriptions, where a null error means
  // success.
  std::promise<std::shared_ptr<MCloudRTCSessionDescription>> offered;
  w->offerForConstraints({}, [&](auto sdp, auto) { offered.set_value(sdp); });
  auto offer = offered.get_future().get();
  ASSERT_TRUE(offer);
  std::promise<std::shared_ptr<MCloudRTCError>> localSet;
  w->setLocalDescription(offer, [&](auto e) { localSet.set_value(e); });
  ASSERT_FALSE(localSet.get_future().get());
  Json::Value answerCmd;
  answerCmd["op"] = "answer";
  answerCmd["sdp"] = offer->sdp();
  chromium.Send(answerCmd);
  auto answer = chromium.WaitEvent("answer");
  ASSERT_TRUE(answer) << chromium.Transcript();
  std::promise<std::shared_ptr<MCloudRTCError>> remoteSet;
  w->setRemoteDescription(MCloudRTCSessionDescription::initWithType(MCloudRTCSdpTypeAnswer, (*answer)["sdp"].asString()),
                          [&](auto e) { remoteSet.set_value(e); });
  ASSERT_FALSE(remoteSet.get_future().get());
  // The whole history of states is searched, so a connection that has already moved on from
  // Connected still counts.
  ASSERT_TRUE(recorder->Wait([&] {
    for (auto s : recorder->ice)
      if (s == MCloudRTCIceConnectionStateConnected || s == MCloudRTCIceConnectionStateCompleted) return true;
    return false;
  }));

  for (const char* label : {"MRTC_CLIENT_P2P_MESSAGE", "MRTC_CLIENT_MESSAGE", "MRTC_CLIENT_UNRELIABLE_MESSAGE",
                            "MRTC_CLIENT_BROADCAST_EVENT", "MRTC_CLIENT_SIGNAL", "MRTC_CLIENT_P2P_EVENT"}) {
    auto open = chromium.WaitFor([&](const Json::Value& e) { return e["event"] == "open" && e["label"] == label; });
    ASSERT_TRUE(open) << label << chromium.Transcript();
    EXPECT_EQ((*open)["ordered"].asBool(), !Unreliable(label)) << label;
    if (Unreliable(label)) EXPECT_EQ((*open)["maxRetransmits"].asInt(), 10) << label;
    else EXPECT_TRUE((*open)["maxRetransmits"].isNull()) << label;
  }
  // Chromium's open events describe its own end, and ours can open later, so this end is polled
  // for up to 20 seconds. Running out fails nothing here.
  for (int i = 0; i < 2000; ++i) {
    auto c = w->dcPubInnerP2P();
    if (c && c->readyState() == MCloudRTCDataChannelStateOpen) break;
    std::this_thread::sleep_for(10ms);
  }

  // The code byte is not the type number and isn't unique: types 0 and 5 both use 3 on different
  // channels, while types 3 and 6 share a channel and differ by 1 and 10.
  struct Row {
    int type;
    const char* label;
    uint8_t code;
  } rows[] = {{0, "MRTC_CLIENT_P2P_MESSAGE", 3}, {1, "MRTC_CLIENT_MESSAGE", 7},
              {2, "MRTC_CLIENT_UNRELIABLE_MESSAGE", 8}, {3, "MRTC_CLIENT_BROADCAST_EVENT", 1},
              {4, "MRTC_CLIENT_SIGNAL", 5}, {5, "MRTC_CLIENT_P2P_EVENT", 3}, {6, "MRTC_CLIENT_BROADCAST_EVENT", 10}};
  std::multiset<std::pair<std::string, std::vector<uint8_t>>> echoes;
  for (const auto& r : rows) {
    std::string text = "{\"t\":" + std::to_string(r.type) + "}";
    w->onSendMessage(0, r.type, text);
    // A frame is a zero byte, the code and the text. Type 4 gives 00 05 followed by {"t":4}, nine
    // bytes in all.
    std::vector<uint8_t> bytes = {0x00, r.code};
    bytes.insert(bytes.end(), text.begin(), text.end());
    std::string b64 = Base64(bytes);
    EXPECT_TRUE(chromium.WaitFor([&](const Json::Value& e) {
      return e["event"] == "message" && e["label"] == r.label && e["b64"].asString() == b64;
    })) << r.type << chromium.Transcript();
    // Chromium sends the frame back reversed, so an echo starts with the closing brace and ends
    // with the code and the zero byte.
    echoes.insert({r.label, std::vector<uint8_t>(bytes.rbegin(), bytes.rend())});
  }
  // Waiting for the count first lets the comparison below see the full set; it then fails on a
  // wrong label or byte.
  ASSERT_TRUE(recorder->Wait([&] { return recorder->binary.size() >= echoes.size(); }));
  EXPECT_EQ(recorder->binary, echoes);

  // Chromium's own channels: the first of a label is kept and broadcast, a second one only gets
  // the wrapper as its delegate.
  Json::Value open;
  open["op"] = "open";
  open["label"] = "MRTC_CLIENT_SIGNAL";
  chromium.Send(open);
  chromium.Send(open);
  // Three opens are expected for this label: the one from our own channel and the two just
  // requested.
  for (int i = 0; i < 2000 && chromium.Count([](const Json::Value& e) {
                                 return e["event"] == "open" && e["label"] == "MRTC_CLIENT_SIGNAL";
                               }) < 3; ++i)
    std::this_thread::sleep_for(10ms);
  Json::Value send;
  send["op"] = "send";
  send["label"] = "MRTC_CLIENT_SIGNAL";
  send["text"] = "from-chromium";
  chromium.Send(send);
  ASSERT_TRUE(recorder->Wait([&] { return !recorder->texts.empty(); })) << w->dataChannels().size() << chromium.Transcript();
  EXPECT_EQ(recorder->texts[0], "MRTC_CLIENT_SIGNAL:from-chromium");
  // The list holds neither our own six channels nor the second one of the same label, and the
  // broadcast happened only for the first.
  EXPECT_EQ(w->dataChannels().size(), 1u);
  EXPECT_EQ(media->broadcasts.load(), 1);

  w->closeConnection();
  // The empty synchronous task returns after work already waiting on the wrapper's dispatch queue,
  // so pc() is read once any teardown queued there has run.
  queue->syncQueue([] {});
  EXPECT_FALSE(w->pc());
}

}  // namespace
