/*
 * Drives the CindraMessage facade with JSON texts and compares what reaches its delegate. Texts
 * given to processMessage() become delegate callbacks, or complete a pending request whose
 * transaction they repeat; requests and user messages leave through onSendMessage(). The delegate
 * turns each call into a short string, so a whole conversation can be compared as a list. A facade
 * needs setup() before use, and after destroy() it must neither call the delegate nor send. The
 * last test repeats this with several threads.
 */
#include "cindra_core/source/datachannel_handler/cindra_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/rtc_datachannel_json.h"
#include "tests/unit/cindra_core/datachannel/datachannel_test_util.h"

namespace {

using rtc_datachannel_handler::json_member;
using rtc_datachannel_handler::json_parse;
using rtc_datachannel_handler::json_text;

// Keeps a missing stream list ("nil") apart from an empty one ("[]"), because the facade reports
// both. An empty attribute leaves two bars side by side, as in "13|Bob||[video/1/0;]".
std::string Publisher(const NSPublisherInfo& p) {
  std::string s = std::to_string(p.userId) + "|" + p.display + "|" + p.attribute + "|";
  if (!p.streams) return s + "nil";
  s += "[";
  for (const auto& st : *p.streams) s += st.type + "/" + st.mid + "/" + (st.streaming ? "1" : "0") + ";";
  return s + "]";
}

// Same distinction between "nil" and "[]" as for publishers, but the stream type is printed as a
// number.
std::string StreamsInfo(const std::optional<std::vector<NSConfiguredPublishStreamInfo>>& streams) {
  if (!streams) return "nil";
  std::string s = "[";
  for (const auto& st : *streams) s += std::to_string(st.streamType) + "/" + st.mid + "/" + (st.sending ? "1" : "0") + ";";
  return s + "]";
}

// Writes every delegate call as one line; `on_*` hooks let a test call back into the facade.
class RecordingDelegate : public CindraMessageDelegate {
 public:
  // Callbacks and outgoing texts go into separate lists, so the order between the two is not
  // recorded. Neither list is locked, so each must be filled from one thread at a time.
  std::vector<std::string> calls;
  std::vector<std::string> sent;
  std::function<void(const std::vector<NSPublisherInfo>&)> on_publishers;
  std::function<void()> on_shutdown;

  // Prefixes the text with direction and type. Both are single digits in these tests, which makes
  // the prefix exactly four characters, as in "1 4 "; the substr(4) calls elsewhere depend on
  // that.
  void onSendMessage(int64_t direction, int64_t type, const std::string& message) override {
    sent.push_back(std::to_string(direction) + " " + std::to_string(type) + " " + message);
  }
  void onRemotePublisherList(const std::vector<NSPublisherInfo>& publishers) override {
    std::string s = "publishers";
    for (const auto& p : publishers) s += " " + Publisher(p);
    calls.push_back(s);
    // Runs after the line has been stored, so the record is in place even if the hook calls back
    // into the facade.
    if (on_publishers) on_publishers(publishers);
  }
  void onRemotePublishingStream(const NSPublisherInfo& p) override { calls.push_back("publishing " + Publisher(p)); }
  void onRemotePublishStreamAuto(int64_t handleId, const std::string& mid, const std::string& type,
                                 const std::string& feedMid, int32_t feedId) override {
    calls.push_back("auto " + std::to_string(handleId) + " " + mid + " " + type + " " + feedMid + " " + std::to_string(feedId));
  }
  void onReceiveUserEvent(const NSUserEvent& e) override {
    calls.push_back("event " + std::to_string(e.type) + " " + std::to_string(e.userId) + " " + e.nickName + " " +
                    StreamsInfo(e.streamsInfo));
  }
  void onRemoteUserLeaved(int64_t userId, const std::string& display) override {
    calls.push_back("leaved " + std::to_string(userId) + " " + display);
  }
  void onRemoteUserJoined(const NSPublisherInfo& p) override { calls.push_back("joined " + Publisher(p)); }
  void onReceiveUserBroadcastState(const NSUserState& s) override {
    calls.push_back("state " + std::to_string(s.userId) + " " + s.nickName + " " + s.attribute + " " + s.broadcastInfo +
                    " " + StreamsInfo(s.streamsInfo));
  }
  void onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) override {
    std::string s = "levels";
    for (const auto& l : levels) s += " " + std::to_string(l.userId) + "/" + std::to_string(l.volumeLevel) + "/" + std::to_string(l.order);
    calls.push_back(s);
  }
  // The ending "all" or "one" shows the broadcast flag, which is derived from the kind of message
  // and not from the ids.
  void onReceiveUserCustomMessage(int64_t from, int64_t to, const std::string& message, bool broadcast) override {
    calls.push_back("message " + std::to_string(from) + ">" + std::to_string(to) + " " + message + (broadcast ? " all" : " one"));
  }
  void onMRtcUp(int64_t handleId, const std::string& clientIp) override {
    calls.push_back("up " + std::to_string(handleId) + " " + clientIp);
  }
  void onSlowLink(int64_t handleId, bool uplink, const std::string& mid, const std::string& type, int32_t nacks) override {
    calls.push_back("slow " + std::to_string(handleId) + " " + (uplink ? "up " : "down ") + mid + " " + type + " " +
                    std::to_string(nacks));
  }
  void onShutdown(int64_t handleId, int32_t code) override {
    calls.push_back("shutdown " + std::to_string(handleId) + " " + std::to_string(code));
    if (on_shutdown) on_shutdown();
  }
};

// Cuts off the four-character prefix and reads the transaction of a request, so that a reply can
// be built for it. The text must be valid JSON, since the parse result is dereferenced at once.
std::string TransactionOf(const std::string& sent) {
  auto v = json_parse(sent.substr(4));
  return json_text(json_member(json_member(&*v, "data"), "transaction"));
}

// Builds the server's reply to a request. `streams` is pasted in as raw JSON, so it must be a
// complete array, and the handle is fixed at 4004 to agree with the room data of the scripted
// test.
std::string Signal(const std::string& transaction, const std::string& response, const std::string& streams) {
  return R"({"type":"MRTC_CLIENT_SIGNAL","data":{"transaction":")" + transaction + R"(","response":")" + response +
         R"(","handleId":4004,"streams":)" + streams + "}}";
}

// Prints the handle, then one mid/action/type/success group per stream, or "nil" if the response
// has no list.
std::string Responses(const NSSignalResponse& r) {
  std::string s = std::to_string(r.handleId);
  if (!r.streams) return s + " nil";
  for (const auto& st : *r.streams) s += " " + st.mid + "/" + st.action + "/" + st.type + "/" + (st.success ? "1" : "0");
  return s;
}

// A pruned-room session as the session logic drives it.
TEST(CindraMessage, ScriptedRoomConversation) {
  auto delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<CindraMessage> message = CindraMessage::create();
  message->setup(delegate);
  // The first value appears as "id" in the requests below and the last as "handle_id".
  message->setRoomBaseData({1001, 2002, 3003, 4004});
  std::vector<std::string> completions;

  // Subscribing from inside the publisher-list callback.
  delegate->on_publishers = [&](const std::vector<NSPublisherInfo>& publishers) {
    // Runs inside processMessage(), so the facade has to accept a new request while it is still
    // delivering a callback.
    std::vector<NSRtcStreamInfo> feeds;
    for (const auto& p : publishers) {
      std::vector<NSRtcStream> streams;
      // Gives each stream a local mid from 3 upwards: the audio stream at index 0 gets "3", the
      // video stream at index 1 gets "4". The remote mid is passed along as the feed mid.
      int64_t index = 0;
      for (const auto& s : *p.streams) {
        streams.push_back(NSRtcStream::initWithType(s.type == "audio" ? 0 : 1, std::to_string(3 + index), s.mid, index));
        ++index;
      }
      feeds.push_back(NSRtcStreamInfo::initWithFeedId(p.userId, streams));
    }
    message->subscribeStream(feeds, [&](const NSSignalResponse& r) { completions.push_back("subscribe " + Responses(r)); });
  };
  message->processMessage(
      R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"publishers","publishers":[{"userId":12,"display":"Ann","attribute":"a1","streams":[{"type":"audio","mid":"0","connected":true},{"type":"video","mid":"1","connected":true}]}]}})");
  // The request must already be out when processMessage() returns. This is an ASSERT because the
  // next lines index into the list.
  ASSERT_EQ(delegate->sent.size(), 1u);
  // Compares the full text, including the sorted keys and the closing newline. The transaction is
  // generated by the facade, so it is read from the message itself.
  EXPECT_EQ(delegate->sent[0],
            R"(1 4 {"data":{"feeds":[{"id":12,"streams":[{"action":"switch","feed_id":12,"feed_mid":"0","mid":"3","mindex":0,"type":"audio"},{"action":"switch","feed_id":12,"feed_mid":"1","mid":"4","mindex":1,"type":"video"}]}],"handle_id":4004,"request":"update_streams","transaction":")" +
                TransactionOf(delegate->sent[0]) + R"("},"id":1001,"type":"MRTC_CLIENT_SIGNAL"})" + "\n");
  // Repeats the transaction of the request, which is how the subscribe completion is found and
  // called.
  message->processMessage(Signal(TransactionOf(delegate->sent[0]), "update_streams",
                                 R"([{"mid":"3","action":"switch","type":"audio","success":true},{"mid":"4","action":"switch","type":"video","success":true}])"));
  message->processMessage(
      R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"feedInfo","handleId":5,"mid":"2","type":"video","feedId":9,"feedMid":"1"}})");
  message->processMessage(R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"mrtcup","handleId":4004,"clientUdpIp":"127.0.0.1"}})");
  message->processMessage(
      R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"joined","publisher":13,"display":"Bob","streams":[]}})");
  // The same event name from a client instead of the server arrives as a user event, not as a
  // join. It has no streams field, so the recorded list is "nil".
  message->processMessage(R"({"type":"MRTC_CLIENT_BROADCAST_EVENT","data":{"event":"joined","userId":13,"nickname":"Bob"}})");
  // A single published stream is wrapped into a list of one. There is no "connected" field, so
  // streaming is recorded as 0.
  message->processMessage(
      R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"published","publisher":13,"display":"Bob","type":"video","mid":"1"}})");
  // This text and the next two must stay silent: an empty talking list, an empty publisher list
  // and a media event produce no line in the expected calls.
  message->processMessage(R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"talking","list":[]}})");
  message->processMessage(R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"publishers","publishers":[]}})");
  message->processMessage(R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"media","mid":"1","receiving":true}})");

  // User messages out: to one user, to all reliably, to all unreliably.
  message->sendUserCustomMessage("hello Ann", 1001, 12, false);
  // Receiver 0 addresses everybody, and the last argument then chooses between the reliable and
  // the unreliable message type.
  message->sendUserCustomMessage("hello all", 1001, 0, true);
  message->sendUserCustomMessage("fast all", 1001, 0, false);
  // And in.
  message->processMessage(R"({"type":"MRTC_CLIENT_P2P_MESSAGE","from":12,"to":1001,"data":{"event":"usermessage","message":"hi"}})");
  // Without a "to" field the receiver is reported as 0.
  message->processMessage(R"({"type":"MRTC_CLIENT_UNRELIABLE_MESSAGE","from":7,"data":{"event":"usermessage","message":"yo"}})");

  // The attribute is filled in to prove that it is left out of the broadcast text; sent[4] is
  // searched for it below.
  NSUserState state;
  state.userId = 5;
  state.nickName = "me";
  state.attribute = "not on the wire";
  state.streamsInfo = std::vector<NSConfiguredPublishStreamInfo>{NSConfiguredPublishStreamInfo::initWithType(1, "1", true, "x")};
  message->broadcastUserState(state);

  NSConfiguredStreamInfo audio;
  audio.mid = "3";
  message->unsubscribe({audio}, [&](const NSSignalResponse& r) { completions.push_back("unsubscribe " + Responses(r)); });
  // An empty array in the reply reaches the completion as no list, so "unsubscribe 4004 nil" is
  // expected.
  message->processMessage(Signal(TransactionOf(delegate->sent.back()), "unsubscribe", "[]"));
  // A request without a completion is allowed, and the reply that follows must be accepted
  // quietly.
  message->configureSubscribedStream({audio}, nullptr);
  message->processMessage(Signal(TransactionOf(delegate->sent.back()), "configure", R"([{"mid":"3","type":"audio"}])"));
  // With no feeds nothing is sent and the completion is not called, so "never" must be missing
  // from the list at the end.
  message->subscribeStream({}, [&](const NSSignalResponse&) { completions.push_back("never"); });

  // Destroys the facade from inside its own callback. The two calls after the shutdown text must
  // then have no effect: no "leaved" line and no eighth outgoing text.
  delegate->on_shutdown = [&] { message->destroy(); };
  message->processMessage(R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"shutdown","handleId":4004,"code":1}})");
  message->processMessage(R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"leaved","publisher":13,"display":"Bob"}})");
  message->sendUserCustomMessage("after", 1001, 0, true);

  EXPECT_EQ(delegate->calls, (std::vector<std::string>{
                                 "publishers 12|Ann|a1|[audio/0/1;video/1/1;]",
                                 "auto 5 2 video 1 9",
                                 "up 4004 127.0.0.1",
                                 "joined 13|Bob||[]",
                                 "event 0 13 Bob nil",
                                 "publishing 13|Bob||[video/1/0;]",
                                 "message 12>1001 hi one",
                                 "message 7>0 yo all",
                                 "shutdown 4004 1",
                             }));
  EXPECT_EQ(completions, (std::vector<std::string>{"subscribe 4004 3/switch/audio/1 4/switch/video/1", "unsubscribe 4004 nil"}));
  std::vector<std::string> texts;
  for (const auto& s : delegate->sent) texts.push_back(s.substr(4));
  // One subscribe, three user messages, one state, one unsubscribe and one configure make seven.
  // An ASSERT protects the indexing below.
  ASSERT_EQ(delegate->sent.size(), 7u);
  EXPECT_EQ(delegate->sent[1],
            "0 0 {\"data\":{\"event\":\"usermessage\",\"message\":\"hello Ann\"},\"from\":1001,\"to\":12,\"type\":\"MRTC_CLIENT_P2P_MESSAGE\"}\n");
  EXPECT_NE(delegate->sent[2].find("\"type\":\"MRTC_CLIENT_MESSAGE\""), std::string::npos);
  EXPECT_NE(delegate->sent[3].find("\"type\":\"MRTC_CLIENT_UNRELIABLE_MESSAGE\""), std::string::npos);
  EXPECT_EQ(delegate->sent[4].find("attribute"), std::string::npos);
  EXPECT_EQ(delegate->sent[4].rfind("0 3 ", 0), 0u);
  // Hands the seven texts, without their prefixes, to the Python helper, which must accept them
  // and report the same count.
  EXPECT_EQ(dc_test::CheckWithPython(texts), "ok 7\n");
}

TEST(CindraMessage, DestroyBreaksTheCycleAndSilences) {
  auto delegate = std::make_shared<RecordingDelegate>();
  std::weak_ptr<CindraMessage> weak;
  {
    std::shared_ptr<CindraMessage> message = CindraMessage::create();
    // A weak pointer observes the object's lifetime without extending it.
    weak = message;
    message->setup(delegate);
    bool called = false;
    // Leaves a request unanswered, so that destroy() has a pending completion to drop. Dropping it
    // must not call it.
    message->unsubscribe({NSConfiguredStreamInfo{}}, [&](const NSSignalResponse&) { called = true; });
    ASSERT_EQ(delegate->sent.size(), 1u);
    const std::string transaction = TransactionOf(delegate->sent[0]);
    message.reset();
    // Facade and wrapper keep each other alive until destroy().
    ASSERT_FALSE(weak.expired());
    // The temporary from lock() keeps the object alive while destroy() runs. When that statement
    // ends it is the last owner, provided the cycle is broken, so the weak pointer has to be
    // expired on the next line.
    weak.lock()->destroy();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(called);
  }
  std::shared_ptr<CindraMessage> message = CindraMessage::create();
  message->setup(delegate);
  message->destroy();
  // The delegate is shared with the first facade, whose unsubscribe request is still in the list.
  // It is cleared so that the checks at the end concern the destroyed second one only.
  delegate->sent.clear();
  message->processMessage(R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"publishers","publishers":[{"userId":1}]}})");
  message->sendUserCustomMessage("x", 1, 2, true);
  message->subscribeStream({NSRtcStreamInfo::initWithFeedId(1, std::nullopt)}, nullptr);
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(delegate->sent.empty());
}

// The inner scope gives up the test's reference to the delegate while the facade stays in use.
// There is nothing left to record into, so the test only requires that these calls return
// normally.
TEST(CindraMessage, ReleasedDelegateDropsRecords) {
  std::shared_ptr<CindraMessage> message = CindraMessage::create();
  {
    auto delegate = std::make_shared<RecordingDelegate>();
    message->setup(delegate);
  }
  message->processMessage(R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"shutdown","handleId":1,"code":2}})");
  message->sendUserCustomMessage("x", 1, 2, true);
  message->destroy();
}

TEST(CindraMessage, ModelRecords) {
  // Neighbouring parameters of these factories share a type, so swapped arguments would still
  // compile. Distinct values make such a mix-up visible.
  NSPublisherInfo p = NSPublisherInfo::initWithUserId(3, "display", "attribute", std::nullopt);
  EXPECT_EQ(p.display, "display");
  EXPECT_EQ(p.attribute, "attribute");
  NSRtcStream s = NSRtcStream::initWithType(1, "mid", "feedMid", 4);
  EXPECT_EQ(s.mid, "mid");
  EXPECT_EQ(s.feedMid, "feedMid");
  NSSignalStreamResponse r = NSSignalStreamResponse::initWithMid("m", "a", "t", true);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.action, "a");
  NSUserEvent e;
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(e.userId, 0);
  EXPECT_FALSE(e.streamsInfo.has_value());
  // Ids keep all 64 bits; stream types keep their low 32.
  auto delegate = std::make_shared<RecordingDelegate>();
  auto message = CindraMessage::create();
  message->setup(delegate);
  // -1 has all 64 bits set and is written as the unsigned number 18446744073709551615. The message
  // below passes 0 for both ids, so the "from" value on the wire must come from this room data.
  message->setRoomBaseData({-1, 0, 0, 0});
  // The value is 4294967297; its low 32 bits are 1, which stands for video.
  NSConfiguredPublishStreamInfo odd = NSConfiguredPublishStreamInfo::initWithType((int64_t{1} << 32) | 1, "1", true, "");
  message->configurePublishState({odd}, nullptr);
  message->sendUserCustomMessage("m", 0, 0, true);
  ASSERT_EQ(delegate->sent.size(), 2u);
  EXPECT_NE(delegate->sent[0].find("\"type\":\"video\""), std::string::npos);
  EXPECT_NE(delegate->sent[1].find("\"from\":18446744073709551615"), std::string::npos);
  // The way back: the largest unsigned value must be read as -1 again.
  message->processMessage(R"({"type":"MRTC_CLIENT_MESSAGE","from":18446744073709551615,"data":{"event":"usermessage","message":"m"}})");
  EXPECT_EQ(delegate->calls.back(), "message -1>0 m all");
  message->destroy();
}

}  // namespace

namespace {

// Replaces the vector of the base class, which has no lock, with an atomic counter, because four
// threads send at the same time. The other callbacks still write to `calls`, which is fine as long
// as a single thread processes texts.
class CountingDelegate : public RecordingDelegate {
 public:
  std::atomic<int> sends{0};
  void onSendMessage(int64_t, int64_t, const std::string&) override { ++sends; }
};

// Requests and messages from four threads while texts are processed and the facade is destroyed.
TEST(CindraMessage, ConcurrentUseAndDestroy) {
  auto delegate = std::make_shared<CountingDelegate>();
  auto message = CindraMessage::create();
  message->setup(delegate);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // `i` is captured by value because the loop variable changes while the threads start;
    // everything else is shared by reference. Even threads send reliable messages and odd ones
    // unreliable messages.
    threads.emplace_back([&, i] {
      NSConfiguredStreamInfo s;
      s.mid = std::to_string(i);
      while (!stop) {
        message->configureSubscribedStream({s}, [](const NSSignalResponse&) {});
        message->sendUserCustomMessage("m", i, 0, i % 2 == 0);
      }
    });
  }
  // Texts are handled on this thread alone, so the inherited list of calls is not written
  // concurrently.
  for (int k = 0; k < 200; ++k) {
    message->processMessage(R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"mrtcup","handleId":1}})");
  }
  // Destroy only once the senders are really running.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (delegate->sends.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  message->destroy();
  // Read after destroy() has returned but while the senders are still looping, so it marks the
  // point from which almost nothing more may arrive.
  const int at_destroy = delegate->sends.load();
  // Texts after destruction must be harmless even while other threads are still calling the
  // facade.
  for (int k = 0; k < 50; ++k) message->processMessage(R"({"type":"MRTC_CLIENT_SIGNAL","data":{}})");
  // Has to be set before the joins, since the sender loops end only on this flag.
  stop = true;
  for (auto& t : threads) t.join();
  // At most one text per thread was already on its way out when destroy() returned.
  EXPECT_LE(delegate->sends.load(), at_destroy + 4);
  // Fails if the wait ran into its ten-second limit without a single send, in which case the bound
  // above would have proved nothing.
  EXPECT_GT(at_destroy, 0);
}

}  // namespace
