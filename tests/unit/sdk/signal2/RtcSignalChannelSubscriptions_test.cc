// Subscriptions, publisher lists and room events of the signal channel over the fake QUIC socket.
#include <gtest/gtest.h>

#include "unit/sdk/signal/signal_channel_fixture.h"

using namespace signal_test;

namespace {

// Adds a logged-in room, publisher announcements and a filter over the sent messages. Tests look
// at the requests the channel sends and play the server's side as JSON text.
class RtcSignalChannelSubscriptions : public SignalChannelFixture {
 protected:
  // Logged in with auto-subscription as asked, and a subscriber handle when `handle`.
  void Room(bool autoSubscribe, bool handle) {
    // Remote audio and video both start enabled, so a test that wants less switches one off after
    // calling this. Handle 99, when asked for, is the one seen later in "leaving:99:7" and in
    // configure requests.
    settings_->setIsAutoSubscribe(autoSubscribe);
    settings_->setHasRemoteAudio(true);
    settings_->setHasRemoteVideo(true);
    Login();
    if (handle) {
      Play(R"({"janus":"setuped","data":{"ptype":"subscriber","handle_id":99,"streams":[]}})");
    }
  }

  // Each character is one publisher id, so "78" announces users 7 and 8, and an id of two digits
  // has to be played by hand. Everyone gets audio on mid "0" and video on mid "1".
  void Publishers(const std::string& ids) {
    std::string list;
    for (char c : ids) {
      if (!list.empty()) list += ",";
      list += std::string(R"({"id":)") + c + R"(,"display":"u","streams":[{"mid":"0","type":"audio"},)" +
              R"({"mid":"1","type":"video","description":"camera"}]})";
    }
    Play(R"({"janus":"sessionevent","data":{"videoroom":"publisherevent","publishers":[)" + list + "]}}");
  }

  // Returns every matching message since the test began, oldest first, so the expected counts grow
  // through a test instead of starting again.
  std::vector<Json::Value> SentRequests(const std::string& request) const {
    std::vector<Json::Value> out;
    for (size_t i = 0; i < quic_->sent.size(); ++i) {
      Json::Value m = Sent(i);
      // A set-up message is recognised by its top-level "janus" value, the others by the request
      // name in the body. A message without a body reads as an empty name and does not match.
      if (m["body"]["request"].asString() == request || (request == "setup" && m["janus"] == "setup")) out.push_back(m);
    }
    return out;
  }
};

// The tests wrap a bare list in an object, under "f" or "s", and pick it out of the result again.
Json::Value parse(const std::string& text) { return dictionaryWithJSONString(text); }

}  // namespace

TEST_F(RtcSignalChannelSubscriptions, UnsubscribeOnlyStreamingUsersThenWaitingOnesThenClear) {
  Room(false, true);
  Publishers("789");
  // Without a kind, audio and video are both switched on, which is why both mids of 7 are ended
  // below. User 8 gets no such call and so counts as not streaming.
  channel_->setUserStreamState(true, 7);
  channel_->setUserStreamState(true, 9, std::string("audio"));
  channel_->setSubscribeState(false, true, true, {7, 8, 9});
  auto unsubscribes = SentRequests("unsubscribe");
  ASSERT_EQ(unsubscribes.size(), 1u);
  // 8 is not streaming; 9 receives audio only, so only its audio is ended.
  EXPECT_EQ(unsubscribes[0]["body"]["feeds"], parse(R"({"f":[{"id":7,"mids":["0","1"]},{"id":9,"mids":["0"]}]})")["f"]);
  EXPECT_TRUE(recorder_->has("leaving:99:7"));
  EXPECT_TRUE(channel_->isUnSubscribing());

  // In flight: the next one waits, and goes with the flush with all the feed's mids.
  channel_->setSubscribeState(false, false, true, {7});
  // Asking again while the first request waits must not queue user 7 twice.
  channel_->setSubscribeState(false, false, true, {7});
  EXPECT_EQ(channel_->pendingUnsubscribeIds(), (std::vector<int64_t>{7}));
  channel_->flushPendingRequests();
  unsubscribes = SentRequests("unsubscribe");
  ASSERT_EQ(unsubscribes.size(), 2u);
  EXPECT_EQ(unsubscribes[1]["body"]["feeds"], parse(R"({"f":[{"id":7,"mids":["0","1"]}]})")["f"]);
  // User 7 was ended twice but is listed once, and 8 is missing because no request was sent for
  // it.
  EXPECT_EQ(channel_->getUserIDUnSubscribed(), (std::vector<int64_t>{7, 9}));
  // Nothing waits any more, so this flush only ends the in-flight state. The flush before it had
  // sent the waiting request and so left a change in flight.
  channel_->flushPendingRequests();
  EXPECT_FALSE(channel_->isUnSubscribing());
}

TEST_F(RtcSignalChannelSubscriptions, ReferenceListsStayBounded) {
  Room(false, true);
  Publishers("7");
  Json::Value request = parse(R"({"id":7,"mids":["0"]})");
  // Direct calls do not wait for one another: all 50 requests go out without a flush.
  for (int i = 0; i < 50; ++i) channel_->subscribeStream({request});
  EXPECT_EQ(SentRequests("subscribe").size(), 50u);
  // Reading uses the list up. After 50 subscriptions to user 7 two reads still answer {7} and the
  // third is empty, so the list did not grow with the number of requests.
  EXPECT_EQ(channel_->getUserIDSubscribed(), (std::vector<int64_t>{7}));
  EXPECT_EQ(channel_->getUserIDSubscribed(), (std::vector<int64_t>{7}));
  EXPECT_TRUE(channel_->getUserIDSubscribed().empty());
}

TEST_F(RtcSignalChannelSubscriptions, PublisherListFollowsTheSettings) {
  Room(true, true);
  // Switched off before anyone publishes, so the request below asks for mid "0" alone.
  settings_->setHasRemoteVideo(false);
  Publishers("7");
  auto subscribes = SentRequests("subscribe");
  ASSERT_EQ(subscribes.size(), 1u);
  EXPECT_EQ(subscribes[0]["body"]["feeds"], parse(R"({"f":[{"id":7,"mids":["0"]}]})")["f"]);
  auto feed = channel_->remoteUserInfoList().at(0);
  // The setting limits what is requested, not what is stored: the video mid stays in the feed.
  EXPECT_EQ(feed->midInfoList.size(), 2u);
  EXPECT_TRUE(feed->isSubScribedBegin);
  EXPECT_TRUE(recorder_->has("userjoined:7:u:nil"));

  // Another publisher while that change is in flight waits for the flush.
  settings_->setHasRemoteVideo(true);
  // User 8 is stored and its request queued, so the sent count stays at 1 while the pending list
  // holds one entry.
  Publishers("8");
  EXPECT_EQ(SentRequests("subscribe").size(), 1u);
  EXPECT_EQ(channel_->pendingSubscribeRequests().size(), 1u);

  // Listed again without streams: no streams, the user record untouched.
  Play(R"({"janus":"sessionevent","data":{"videoroom":"publisherevent","publishers":[{"id":7,"display":"u"}]}})");
  // User 7 is still the first feed, so the repeated announcement replaced its streams in place and
  // added no second entry.
  EXPECT_TRUE(channel_->remoteUserInfoList().at(0)->midInfoList.empty());
  EXPECT_TRUE(channel_->getUserWithID(7)->remotePushing);
}

TEST_F(RtcSignalChannelSubscriptions, WithoutAutoSubscriptionNothingIsRequested) {
  Room(false, false);
  Publishers("78");
  // The single set-up is the one from Login. With auto-subscription off, publishers do not make
  // the channel ask for a subscriber handle.
  EXPECT_TRUE(SentRequests("setup").size() == 1u);
  for (const auto& feed : channel_->remoteUserInfoList()) EXPECT_FALSE(feed->isSubScribedBegin);
  // Users 7 and 8, plus one record that does not come from the publisher list.
  EXPECT_EQ(channel_->rtcRoomUserList().size(), 3u);
}

TEST_F(RtcSignalChannelSubscriptions, StreamEvents) {
  Room(true, false);
  // Added before any subscriber handle or set-up: stored, nothing asked for.
  Play(R"({"janus":"sessionevent","data":{"videoroom":"streamevent","id":7,"added":[{"mid":"2","type":"video"}]}})");
  // No publisher list has named user 7, so the stream event itself creates the feed.
  EXPECT_EQ(channel_->remoteUserInfoList().at(0)->midInfoList.size(), 1u);
  EXPECT_EQ(SentRequests("setup").size(), 1u);
  // The handle alone does not subscribe the stored mid "2"; the one subscribe request found below
  // names only mid "3".
  Play(R"({"janus":"setuped","data":{"ptype":"subscriber","handle_id":99,"streams":[]}})");
  Play(R"({"janus":"sessionevent","data":{"videoroom":"streamevent","id":7,"added":[{"mid":"3","type":"audio"}],)"
       R"("removed":[{"mid":"2","type":"video"}]}})");
  // One event with both an added and a removed stream gives one request of each sort, and both go
  // out without a flush.
  ASSERT_EQ(SentRequests("subscribe").size(), 1u);
  EXPECT_EQ(SentRequests("subscribe")[0]["body"]["feeds"], parse(R"({"f":[{"id":7,"mids":["3"]}]})")["f"]);
  ASSERT_EQ(SentRequests("unsubscribe").size(), 1u);
  EXPECT_EQ(SentRequests("unsubscribe")[0]["body"]["feeds"], parse(R"({"f":[{"id":7,"mids":["2"]}]})")["f"]);
  auto feed = channel_->remoteUserInfoList().at(0);
  ASSERT_EQ(feed->midInfoList.size(), 1u);
  EXPECT_EQ(feed->midInfoList[0]->feedMid, "3");
}

TEST_F(RtcSignalChannelSubscriptions, SessionEventParts) {
  Room(false, false);
  Play(R"({"janus":"sessionevent","userevent":{"users":[{"id":5,"display":"e","attribute":"a5"}]},)"
       R"("recvdata":{"from":5,"data":"hello","internal":false}})");
  // The message above carries a user list and received data side by side, and both parts must be
  // handled.
  EXPECT_TRUE(recorder_->has("attribute"));
  EXPECT_TRUE(recorder_->has("userjoined:5:e:nil"));
  EXPECT_TRUE(recorder_->has("message"));
  // Being listed in a user event creates the record but does not mark the user as publishing.
  EXPECT_FALSE(channel_->getUserWithID(5)->remotePushing);
  // With "internal" true the data becomes the sender's attribute.
  Play(R"({"janus":"sessionevent","recvdata":{"from":5,"data":"new-attr","internal":true}})");
  EXPECT_EQ(channel_->getUserWithID(5)->attribute, std::optional<std::string>("new-attr"));
  Play(R"({"janus":"sessionevent","forwardconfigure":{"id":5,"audio":true,"video":false}})");
  Play(R"({"janus":"sessionevent","forwardconfigure":{"self":true,"audio":true,"video":true}})");
  EXPECT_TRUE(recorder_->has("shutup"));
  EXPECT_TRUE(recorder_->has("disshutup"));
  // An unknown status is dropped without a report, while "break" below is reported.
  Play(R"({"janus":"sessionevent","bypass_event":{"bypassStatus":"odd","level":"room"}})");
  EXPECT_FALSE(recorder_->has("livepublish"));
  Play(R"({"janus":"sessionevent","bypass_event":{"bypassStatus":"break","level":"room","rtmp":"rtmp://x"}})");
  EXPECT_TRUE(recorder_->has("livepublish"));
  Play(R"({"janus":"sessionevent","userkickout":{"id":5}})");
  EXPECT_TRUE(recorder_->has("kickoff:5"));
  Play(R"({"janus":"sessionevent","userevent":{"leaving":5,"display":"e"}})");
  EXPECT_TRUE(recorder_->has("userleft"));
  // The record is gone once the leaving event has been handled, unlike after "unpublished", which
  // keeps it.
  EXPECT_FALSE(channel_->getUserWithID(5));
}

TEST_F(RtcSignalChannelSubscriptions, SsrcBindingTakesTheFirstJanusLinePerSection) {
  Room(false, true);
  Publishers("78");
  // Ties the publisher's mids to local ones: video "1" of 7 becomes local "2" and audio "0" of 8
  // becomes "3". The last two entries name a feed and a feed mid that were not announced, and must
  // bind nothing.
  channel_->updateFeedStreams(parse(R"({"s":[{"feed_id":7,"feed_mid":"1","mid":"2"},{"feed_id":8,"feed_mid":"0","mid":"3"},)"
                                    R"({"feed_id":9,"feed_mid":"0","mid":"4"},{"feed_id":7,"feed_mid":"7","mid":"5"}]})")["s"]);
  Json::Value jsep;
  // Section "2" has two matching lines and the first, 111, wins. In section "3" the line with
  // cname "other" is passed over and 444 is taken, so the match ignores upper and lower case.
  jsep["sdp"] = "v=0\r\nm=video 9 x 96\r\na=mid:2\r\na=ssrc:111 cname:janusvideo\r\na=ssrc:222 cname:janusvideo\r\n"
                "m=audio 9 x 111\r\na=mid:3\r\na=ssrc:333 cname:other\r\na=ssrc:444 CNAME:JanusAudio\r\n";
  channel_->parseRemoteSsrcs(jsep);
  EXPECT_EQ(channel_->getStreamSsrcByMidID("2"), "111");
  EXPECT_EQ(channel_->getStreamSsrcByMidID("3"), "444");
  EXPECT_EQ(channel_->getUserIDByMidID("3"), 8);
  EXPECT_FALSE(channel_->getUserIDByMidID("4"));
  EXPECT_FALSE(channel_->getUserIDBySSRC("333"));
}

TEST_F(RtcSignalChannelSubscriptions, UnpublishedKeepsTheRecordsAndEndsTheSubscription) {
  Room(false, true);
  Publishers("7");
  Play(R"({"janus":"sessionevent","data":{"videoroom":"publisherevent","unpublished":{"id":7}}})");
  // No stream state was set for user 7, yet the request goes out with both mids. Unpublishing does
  // not apply the streaming check that setSubscribeState(false, ...) applies.
  ASSERT_EQ(SentRequests("unsubscribe").size(), 1u);
  EXPECT_EQ(SentRequests("unsubscribe")[0]["body"]["feeds"], parse(R"({"f":[{"id":7,"mids":["0","1"]}]})")["f"]);
  EXPECT_TRUE(recorder_->has("leaving:99:7"));
  ASSERT_TRUE(channel_->getUserWithID(7));
  // Only the publishing flag is cleared. The user record and the feed both stay in their lists.
  EXPECT_FALSE(channel_->getUserWithID(7)->remotePushing);
  EXPECT_EQ(channel_->remoteUserInfoList().size(), 1u);
}

TEST_F(RtcSignalChannelSubscriptions, ReceiveSwitchNeedsBothMidsAndReportsItsSuccess) {
  Room(false, true);
  Publishers("78");
  // User 7 gets a local mid for audio and for video, user 8 for video only. The first call below
  // therefore has nothing complete to send for 8.
  channel_->updateFeedStreams(parse(R"({"s":[{"feed_id":7,"feed_mid":"0","mid":"0"},{"feed_id":7,"feed_mid":"1","mid":"1"},)"
                                    R"({"feed_id":8,"feed_mid":"1","mid":"2"}]})")["s"]);
  channel_->setUserStreamState(true, 7);
  channel_->setUserStreamState(true, 8);
  channel_->setRemoteStreamPlayState(true, false, 8);  // no audio mid bound
  EXPECT_TRUE(SentRequests("configure").empty());
  // The first argument is for video and the second for audio, as the "receive" values below show.
  channel_->setRemoteStreamPlayState(false, true, 7);
  auto configure = SentRequests("configure");
  ASSERT_EQ(configure.size(), 1u);
  EXPECT_EQ(configure[0]["handle_id"].asInt64(), 99);
  EXPECT_EQ(configure[0]["body"]["streams"],
            parse(R"({"s":[{"type":"video","mid":"1","receive":false},{"type":"audio","mid":"0","receive":true}]})")["s"]);
  // The answer is matched by the transaction of the configure request. User 7 had both flags on
  // before it, so a cleared video flag shows that the new state was applied.
  Play(R"({"janus":"success","transaction":")" + configure[0]["transaction"].asString() + R"("})");
  EXPECT_TRUE(recorder_->has("transceiver"));
  EXPECT_FALSE(channel_->getUserWithID(7)->video);
  EXPECT_TRUE(channel_->getUserWithID(7)->audio);
}

// A manual subscription asked for before the user publishes is kept and carried out when the
// streams arrive: the whole user from a publisher list, a missing kind from a later stream event.
TEST_F(RtcSignalChannelSubscriptions, ManualSubscriptionBeforeTheStreamsIsCarriedOutWhenTheyArrive) {
  Room(false, true);
  // The user has joined but has no streams, so the subscription asked for next names no mid and
  // can only be remembered.
  Play(R"({"janus":"sessionevent","userevent":{"joined":7,"display":"u"}})");
  channel_->setSubscribeState(true, true, true, {7});
  EXPECT_TRUE(SentRequests("subscribe").empty());
  Publishers("7");
  auto subscribes = SentRequests("subscribe");
  ASSERT_EQ(subscribes.size(), 1u);
  EXPECT_EQ(subscribes[0]["body"]["feeds"], parse(R"({"f":[{"id":7,"mids":["0","1"]}]})")["f"]);
  channel_->flushPendingRequests();  // the change is answered

  // User 8 publishes audio first; its video comes later as a stream event.
  Play(R"({"janus":"sessionevent","data":{"videoroom":"publisherevent","publishers":[)"
       R"({"id":8,"display":"v","streams":[{"mid":"0","type":"audio"}]}]}})");
  // Both kinds are wanted but only audio exists. Mid "0" is requested now and the wish for video
  // stays open.
  channel_->setSubscribeState(true, true, true, {8});
  subscribes = SentRequests("subscribe");
  ASSERT_EQ(subscribes.size(), 2u);
  EXPECT_EQ(subscribes[1]["body"]["feeds"], parse(R"({"f":[{"id":8,"mids":["0"]}]})")["f"]);
  channel_->flushPendingRequests();
  // Only the missing kind is requested when it arrives; mid "0" is not asked for again.
  Play(R"({"janus":"sessionevent","data":{"videoroom":"streamevent","id":8,"added":[{"mid":"1","type":"video"}]}})");
  subscribes = SentRequests("subscribe");
  ASSERT_EQ(subscribes.size(), 3u);
  EXPECT_EQ(subscribes[2]["body"]["feeds"], parse(R"({"f":[{"id":8,"mids":["1"]}]})")["f"]);

  // A wish dropped by an unsubscription, or by the user leaving, is not carried out.
  channel_->flushPendingRequests();
  // The flush just before matters: with a change still in flight a new request would wait unseen,
  // and the final count would stay at 3 even if a dropped wish had been carried out.
  channel_->setSubscribeState(true, true, true, {9});
  channel_->setSubscribeState(false, true, true, {9});
  channel_->setSubscribeState(true, false, true, {10});
  Play(R"({"janus":"sessionevent","userevent":{"leaving":10,"display":"w"}})");
  Publishers("9");
  Play(R"({"janus":"sessionevent","data":{"videoroom":"publisherevent","publishers":[)"
       R"({"id":10,"display":"w","streams":[{"mid":"1","type":"video"}]}]}})");
  EXPECT_EQ(SentRequests("subscribe").size(), 3u);
}
