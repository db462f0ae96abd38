#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "cindra_core/source/datachannel_handler/rtc_datachannel_handler_internal.h"
#include "cindra_core/source/datachannel_handler/rtc_datachannel_json.h"
#include "tests/unit/cindra_core/datachannel/datachannel_test_util.h"

namespace {

using namespace dc_test;

std::string TextOf(const std::string& sent) { return sent.substr(4); }  // "<dir> <type> <text>"

std::string TransactionOf(const std::string& sent) {
  auto v = json_parse(TextOf(sent));
  return json_text(json_member(json_member(&*v, "data"), "transaction"));
}

std::string Response(const std::string& transaction, const std::string& request, const std::string& streams) {
  return R"({"type":"MRTC_CLIENT_SIGNAL","data":{"transaction":")" + transaction + R"(","response":")" + request +
         R"(","handleId":88,"streams":)" + streams + "}}";
}

class RtcDataChannelRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    rec.Attach(handler);
    handler.set_room_base_data(1001, 2002, 3003, 4004);
  }
  RtcDataChannelHandler handler;
  Recorder rec;
};

// The exact wire form of every outgoing kind, and Python's json module agreeing with it.
TEST_F(RtcDataChannelRequests, WireForms) {
  handler.internal().set_transaction_id_source([] { return std::string("T00000000001"); });
  std::vector<std::string> expected;
  auto next = [&](const std::string& s) { expected.push_back(s); };

  handler.configure_publish_streams({{1, "1", true, "m"}}, nullptr);
  next(R"(0 4 {"data":{"handle_id":3003,"request":"configure","streams":[{"mid":"1","sending":true,"type":"video"}],"transaction":"T00000000001"},"type":"MRTC_CLIENT_SIGNAL"})");
  handler.internal().set_transaction_id_source([] {
    static int n = 2;
    return "T0000000000" + std::to_string(n++);
  });
  handler.pause_resume_streams({{0, "0", false, "camera"}, {7, "9", true, ""}}, nullptr);
  next(R"(0 4 {"data":{"handle_id":3003,"request":"pause_resume","streams":[{"method":"camera","mid":"0","pause":true,"type":"audio"},{"method":"","mid":"9","pause":false,"type":""}],"transaction":"T00000000002"},"type":"MRTC_CLIENT_SIGNAL"})");
  handler.subscribe_streams({{55, {{1, "1", "4", 2}}}, {56, {}}}, nullptr);
  next(R"(1 4 {"data":{"feeds":[{"id":55,"streams":[{"action":"switch","feed_id":55,"feed_mid":"1","mid":"4","mindex":2,"type":"video"}]},{"id":56,"streams":null}],"handle_id":4004,"request":"update_streams","transaction":"T00000000003"},"id":1001,"type":"MRTC_CLIENT_SIGNAL"})");
  handler.unsubscribe_streams({{0, 9, "3", true}}, nullptr);
  next(R"(1 4 {"data":{"handle_id":4004,"request":"unsubscribe","streams":[{"mid":"3","type":"audio"}],"transaction":"T00000000004"},"type":"MRTC_CLIENT_SIGNAL"})");
  handler.configure_subscribe_streams({}, nullptr);
  next(R"(1 4 {"data":{"handle_id":4004,"request":"configure","streams":null,"transaction":"T00000000005"},"type":"MRTC_CLIENT_SIGNAL"})");
  handler.configure_subscribe_streams({{1, 9, "4", false}}, nullptr);
  next(R"(1 4 {"data":{"handle_id":4004,"request":"configure","streams":[{"mid":"4","receive":false,"type":"video"}],"transaction":"T00000000006"},"type":"MRTC_CLIENT_SIGNAL"})");
  handler.broadcast_user_event({2, 77, "nick", {{0, "0", true, ""}}});
  next(R"(0 3 {"data":{"event":"published","nickname":"nick","roomId":2002,"userId":77},"type":"MRTC_CLIENT_BROADCAST_EVENT"})");
  handler.broadcast_user_event({4, 77, "", {}});
  next(R"(0 3 {"data":{"event":"","nickname":"","roomId":2002,"userId":77},"type":"MRTC_CLIENT_BROADCAST_EVENT"})");
  handler.broadcast_user_state({77, "nick", "secret-attr", "info", {{1, "1", false, ""}}});
  next(R"(0 3 {"data":{"broadcastInfo":"info","event":"userstreamstate","nickname":"nick","roomId":2002,"streams":[{"mid":"1","sending":false,"type":"video"}],"userId":1001},"type":"MRTC_CLIENT_BROADCAST_EVENT"})");
  handler.send_user_custom_message({9, 12, "to one", false, false});
  next(R"(0 0 {"data":{"event":"usermessage","message":"to one"},"from":1001,"to":12,"type":"MRTC_CLIENT_P2P_MESSAGE"})");
  handler.send_user_custom_message({9, 0, "to none", false, true});
  next(R"(0 0 {"data":{"event":"usermessage","message":"to none"},"from":1001,"to":0,"type":"MRTC_CLIENT_P2P_MESSAGE"})");
  handler.send_user_custom_message({9, 0, "all \"quoted\" é", true, true});
  next(R"(0 1 {"data":{"event":"usermessage","message":"all \"quoted\" é"},"from":1001,"type":"MRTC_CLIENT_MESSAGE"})");
  handler.send_user_custom_message({9, 0, "lossy", true, false});
  next(R"(0 2 {"data":{"event":"usermessage","message":"lossy"},"from":1001,"type":"MRTC_CLIENT_UNRELIABLE_MESSAGE"})");

  ASSERT_EQ(rec.sent.size(), expected.size());
  std::vector<std::string> texts;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rec.sent[i], expected[i] + "\n");
    texts.push_back(TextOf(rec.sent[i]));
  }
  EXPECT_EQ(CheckWithPython(texts), "ok " + std::to_string(texts.size()) + "\n");
}

TEST_F(RtcDataChannelRequests, TransactionIds) {
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) ids.insert(RtcDataChannelHandlerInternal::make_transaction_id());
  EXPECT_EQ(ids.size(), 50u);
  for (const auto& id : ids) {
    ASSERT_EQ(id.size(), 12u);
    for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
  }
}

TEST_F(RtcDataChannelRequests, ResponsesCompleteOnce) {
  std::vector<SignalResponse> got;
  handler.subscribe_streams({{55, {{1, "1", "4", 2}}}}, [&](SignalResponse r) { got.push_back(r); });
  handler.pause_resume_streams({{0, "0", true, ""}}, [&](SignalResponse r) { got.push_back(r); });
  ASSERT_EQ(rec.sent.size(), 2u);
  const std::string streams = R"([{"mid":"4","action":"switch","type":"video","success":true},{"mid":"5"}])";
  const std::string update = Response(TransactionOf(rec.sent[0]), "update_streams", streams);
  handler.process_message(update);
  handler.process_message(update);  // the same transaction again: dropped
  handler.process_message(Response(TransactionOf(rec.sent[1]), "pause_resume", streams));
  handler.process_message(Response("unknown00000", "configure", streams));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (SignalResponse{88, {{"4", true, "switch", "video"}, {"5", false, "", ""}}}));
  EXPECT_EQ(got[1], (SignalResponse{88, {{"4", true, "", ""}, {"5", false, "", ""}}}));
  EXPECT_EQ(handler.internal().pending_transactions(), 0u);
}

// A completion may issue the next request: the table lock is not held while it runs.
TEST_F(RtcDataChannelRequests, CompletionMayRequestAgain) {
  int done = 0;
  handler.unsubscribe_streams({{0, 0, "1", false}}, [&](SignalResponse) {
    ++done;
    handler.unsubscribe_streams({{0, 0, "2", false}}, [&](SignalResponse) { ++done; });
  });
  handler.process_message(Response(TransactionOf(rec.sent[0]), "unsubscribe", "[]"));
  ASSERT_EQ(rec.sent.size(), 2u);
  handler.process_message(Response(TransactionOf(rec.sent[1]), "unsubscribe", "null"));
  EXPECT_EQ(done, 2);
}

TEST_F(RtcDataChannelRequests, UnansweredRequestsExpire) {
  int64_t now = 0;
  handler.internal().set_clock([&] { return now; });
  int called = 0;
  handler.unsubscribe_streams({{0, 0, "1", false}}, [&](SignalResponse) { ++called; });
  const std::string first = TransactionOf(rec.sent[0]);
  now = RtcDataChannelHandlerInternal::kTransactionLifetimeMs - 1;
  handler.unsubscribe_streams({{0, 0, "2", false}}, [&](SignalResponse) { ++called; });
  EXPECT_EQ(handler.internal().pending_transactions(), 2u);
  now += 2;
  handler.process_message(Response(first, "unsubscribe", "[]"));  // too late
  EXPECT_EQ(called, 0);
  EXPECT_EQ(handler.internal().pending_transactions(), 1u);
  handler.process_message(Response(TransactionOf(rec.sent[1]), "unsubscribe", "[]"));
  EXPECT_EQ(called, 1);

  for (size_t i = 0; i < RtcDataChannelHandlerInternal::kMaxPendingTransactions + 10; ++i) {
    handler.configure_subscribe_streams({}, nullptr);
  }
  EXPECT_LE(handler.internal().pending_transactions(), RtcDataChannelHandlerInternal::kMaxPendingTransactions);
}

TEST_F(RtcDataChannelRequests, CollidingIdsLoseNoCompletion) {
  int n = 0;
  handler.internal().set_transaction_id_source([&] { return std::string(n++ < 3 ? "SAMESAMESAME" : "OTHEROTHER01"); });
  std::vector<int> completed;
  handler.unsubscribe_streams({{0, 0, "1", false}}, [&](SignalResponse) { completed.push_back(1); });
  handler.unsubscribe_streams({{0, 0, "2", false}}, [&](SignalResponse) { completed.push_back(2); });
  ASSERT_EQ(rec.sent.size(), 2u);
  EXPECT_EQ(TransactionOf(rec.sent[0]), "SAMESAMESAME");
  EXPECT_EQ(TransactionOf(rec.sent[1]), "OTHEROTHER01");
  handler.process_message(Response("OTHEROTHER01", "unsubscribe", "[]"));
  handler.process_message(Response("SAMESAMESAME", "unsubscribe", "[]"));
  EXPECT_EQ(completed, (std::vector<int>{2, 1}));
  // An id source that never yields a free id: the request is refused, not overwritten.
  handler.internal().set_transaction_id_source([] { return std::string("STUCKSTUCK00"); });
  handler.unsubscribe_streams({{0, 0, "3", false}}, [&](SignalResponse) { completed.push_back(3); });
  handler.unsubscribe_streams({{0, 0, "4", false}}, [&](SignalResponse) { completed.push_back(4); });
  EXPECT_EQ(rec.sent.size(), 3u);
  handler.process_message(Response("STUCKSTUCK00", "unsubscribe", "[]"));
  EXPECT_EQ(completed, (std::vector<int>{2, 1, 3}));
}

// Four threads send requests while one thread answers them as they appear.
TEST(RtcDataChannelRequestsThreads, FourSendersOneResponder) {
  RtcDataChannelHandler handler;
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> outbox;
  handler.set_send_message_callback([&](DataChannelDirection, MessageType, const std::string& text) {
    std::lock_guard<std::mutex> lock(m);
    outbox.push_back(text);
    cv.notify_one();
  });
  constexpr int kPerThread = 200;
  std::atomic<int> completed{0};
  std::thread responder([&] {
    for (int answered = 0; answered < 4 * kPerThread; ++answered) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return !outbox.empty(); });
      std::string text = outbox.front();
      outbox.pop_front();
      lock.unlock();
      auto v = json_parse(text);
      std::string t = json_text(json_member(json_member(&*v, "data"), "transaction"));
      handler.process_message(Response(t, "configure", R"([{"mid":"1","success":true}])"));
    }
  });
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&] {
      for (int k = 0; k < kPerThread; ++k) {
        handler.configure_subscribe_streams({{1, 0, "1", true}}, [&](SignalResponse r) {
          if (r.streams.size() == 1 && r.streams[0].success) ++completed;
        });
      }
    });
  }
  for (auto& t : senders) t.join();
  responder.join();
  EXPECT_EQ(completed.load(), 4 * kPerThread);
  EXPECT_EQ(handler.internal().pending_transactions(), 0u);
}

}  // namespace
