#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/cindra_core/datachannel/datachannel_test_util.h"

namespace {

using namespace dc_test;

struct DispatchCase {
  const char* name;
  std::string text;
  std::vector<std::string> events;
};

std::string Compressed(const char* key) {
  return R"({"type":"MRTC_SERVER_BROADCAST_EVENT","compressed":true,"data":")" +
         CompressedFixtures()[key].asString() + R"("})";
}

std::vector<DispatchCase> Cases() {
  return {
      {"MrtcUp", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"mrtcup","handleId":77,"clientUdpIp":"10.1.2.3"}})",
       {"mrtcup 77 10.1.2.3"}},
      {"MediaReceiving", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"media","mid":"1","handleId":5,"type":"video","receiving":true,"sending":false}})",
       {"media 1 5 video 1"}},
      {"MediaSendingOnly", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"media","mid":"0","type":"audio","sending":1}})",
       {"media 0 0 audio 1"}},
      {"MediaNeither", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"media","mid":"0"}})", {"media 0 0  0"}},
      {"SlowLink", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"slowlink","handleId":3,"uplink":true,"mid":"1","type":"video","nacks":17}})",
       {"slowlink 3 1 1 video 17"}},
      {"FeedInfo", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"feedInfo","handleId":5,"mid":"2","type":"video","feedId":9,"feedMid":"1"}})",
       {"feedInfo 5 2 video 9 1"}},
      {"Shutdown", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"shutdown","handleId":8,"code":-3}})", {"shutdown 8 -3"}},
      {"UnknownP2PEvent", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"other"}})", {}},
      {"Publishers", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"publishers","publishers":[{"userId":12,"display":"a","attribute":"x","streams":[{"type":"audio","mid":"0","connected":true},{"type":"video","mid":"1"}]},{"userId":13}]}})",
       {"publishers 12|a|x|[audio/0/1;video/1/0;] 13|||[]"}},
      {"PublishersEmpty", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"publishers","publishers":[]}})", {"publishers"}},
      {"Published", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"published","publisher":4,"display":"d","type":"video","mid":"3"}})",
       {"published 4|d||[video/3/0;]"}},
      {"Leaved", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"leaved","publisher":4,"display":"d"}})", {"leaved 4 d"}},
      {"JoinedSkipsData", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"joined","publisher":6,"display":"j","streams":[{"type":"audio","mid":"0"},{"type":"data","mid":"2"},{"type":"video","mid":"1"}]}})",
       {"joined 6|j|[audio/0/0;video/1/0;]"}},
      {"Talking", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"talking","list":[{"id":7,"level":42,"order":1},{"id":9,"level":3,"order":2}]}})",
       {"talking 7/42/1 9/3/2"}},
      {"CompressedTalking", Compressed("talking"), {"talking 7/42/1 9/3/2"}},
      {"CompressedUtf8", Compressed("publishers_utf8"), {"publishers 12|Zoë 東京|{\"role\":1}|[audio/0/1;video/1/0;]"}},
      {"CompressedTruncated", Compressed("truncated"), {}},
      {"CompressedNotJson", Compressed("not_json"), {}},
      {"CompressedBomb", Compressed("bomb_16MiB"), {}},
      {"CompressedNotUtf8", Compressed("not_utf8"), {}},
      {"ClientJoined", R"({"type":"MRTC_CLIENT_BROADCAST_EVENT","data":{"event":"joined","userId":21,"nickname":"n","streams":[{"type":"audio"}]}})",
       {"user_event 0 21 n []"}},
      {"ClientPublished", R"({"type":"MRTC_CLIENT_BROADCAST_EVENT","data":{"event":"published","userId":21,"nickname":"n","streams":[{"type":"audio","mid":"0","sending":true},{"type":"screen","mid":"3"}]}})",
       {"user_event 2 21 n [0/0/1/;1/3/0/;]"}},
      {"ClientUnpublished", R"({"type":"MRTC_CLIENT_BROADCAST_EVENT","data":{"event":"unpublished","userId":21}})", {"user_event 3 21  []"}},
      {"ClientStreamState", R"({"type":"MRTC_CLIENT_BROADCAST_EVENT","data":{"event":"userstreamstate","userId":21,"nickname":"n","attribute":"a","broadcastInfo":"b","streams":[{"type":"video","mid":"1","sending":false}]}})",
       {"user_state 21 n a b [1/1/0/;]"}},
      {"ClientEventUserMessage", R"({"type":"MRTC_CLIENT_BROADCAST_EVENT","from":3,"data":{"event":"usermessage","message":"hi"}})",
       {"message 3>0 hi b1 r1"}},
      {"ReliableBroadcast", R"({"type":"MRTC_CLIENT_MESSAGE","from":7,"data":{"event":"usermessage","message":"all"}})", {"message 7>0 all b1 r1"}},
      {"UnreliableBroadcast", R"({"type":"MRTC_CLIENT_UNRELIABLE_MESSAGE","from":7,"data":{"event":"usermessage","message":"all"}})",
       {"message 7>0 all b1 r0"}},
      {"UnreliableOtherEvent", R"({"type":"MRTC_CLIENT_UNRELIABLE_MESSAGE","data":{"event":"x"}})", {}},
      {"PointToPoint", R"({"type":"MRTC_CLIENT_P2P_MESSAGE","from":7,"to":12,"data":{"event":"usermessage","message":"one"}})",
       {"message 7>12 one b0 r1"}},
      {"P2PEventUserMessage", R"({"type":"MRTC_CLIENT_P2P_EVENT","from":7,"to":12,"data":{"event":"usermessage","message":"e"}})",
       {"message 7>12 e b0 r1"}},
      {"P2PEventOther", R"({"type":"MRTC_CLIENT_P2P_EVENT","data":{"event":"other"}})", {}},
      // Lenient reading: members of the wrong kind read as defaults, comments are allowed.
      {"WrongKinds", R"({"type":"MRTC_SERVER_P2P_EVENT", /* c */ "data":{"event":"slowlink","handleId":"9","uplink":"yes","mid":5,"type":true,"nacks":2.9}})",
       {"slowlink 0 1  true 2"}},
      {"NegativeAndHugeIds", R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"shutdown","handleId":-1,"code":99999999999}})",
       {"shutdown 0 0"}},
      {"DataIsAList", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":[1,2]})", {}},
      {"StreamsNotAList", R"({"type":"MRTC_SERVER_BROADCAST_EVENT","data":{"event":"joined","publisher":true,"streams":{"type":"audio"}}})",
       {"joined 1||[]"}},
      {"TopLevelList", R"([{"type":"MRTC_CLIENT_MESSAGE"}])", {}},
      {"TopLevelNumber", "42", {}},
      {"NotJson", "{type", {}},
      {"UnknownType", R"({"type":"MRTC_SOMETHING","data":{"event":"talking","list":[]}})", {}},
      {"DeepNesting", std::string(5000, '[') + std::string(5000, ']'), {}},
  };
}

TEST(RtcDataChannelDispatch, TableOfTexts) {
  for (const DispatchCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    RtcDataChannelHandler handler;
    Recorder rec;
    rec.Attach(handler);
    handler.process_message(c.text);
    EXPECT_EQ(rec.events, c.events);
    // The next text is handled as usual.
    handler.process_message(R"({"type":"MRTC_SERVER_P2P_EVENT","data":{"event":"shutdown","handleId":1,"code":2}})");
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), "shutdown 1 2");
  }
}

TEST(RtcDataChannelDispatch, CompressedMatchesPlain) {
  RtcDataChannelHandler handler;
  Recorder rec;
  rec.Attach(handler);
  handler.process_message(Compressed("publishers_2000"));
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].rfind("publishers 0|user-0||[video/1/0;] 1|user-1|", 0), 0u);
  EXPECT_NE(rec.events[0].find(" 1999|user-1999||[video/1/0;]"), std::string::npos);
}

TEST(RtcDataChannelDispatch, EmptyCallbacksDropRecords) {
  RtcDataChannelHandler handler;
  for (const DispatchCase& c : Cases()) handler.process_message(c.text);
  SUCCEED();
}

}  // namespace
