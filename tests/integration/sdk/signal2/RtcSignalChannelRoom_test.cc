/*
 * Scripted room sessions check which requests a signal channel sends and what it remembers about
 * publishers. Small builders make the JSON for the server's side, and the steps handed to
 * SignalRoom pair an expected client request with the replies to it. The tests log in, pump the
 * main run loop until a given request has been captured, and only then compare the captured
 * requests, the delegate's records and the channel's lookups. Steps are listed in the order the
 * exchange should run, so moving one changes what the channel knows when it sends its next
 * request.
 */
#include <gtest/gtest.h>

#include "integration/sdk/signal2/SignalRoomHarness.h"

using namespace signal2;

namespace {

Json::Value started() {
  Json::Value d;
  d["videoroom"] = "event";
  d["started"] = "ok";
  return pluginEvent(d);
}

Json::Value offer(const std::string& sdp) {
  Json::Value j;
  j["type"] = "offer";
  j["sdp"] = sdp;
  return j;
}

// Ties a publisher's own mid (feed_mid) to the mid used in the subscriber's session description.
// The two can differ: feed 103's "0" is carried as "4" in the test below.
Json::Value feedStream(int64_t feed, const std::string& feedMid, const std::string& mid, const std::string& type) {
  Json::Value s;
  s["feed_id"] = Json::Int64(feed);
  s["feed_mid"] = feedMid;
  s["mid"] = mid;
  s["type"] = type;
  return s;
}

Json::Value subscribed(const Json::Value& streams, const std::string& sdp) {
  Json::Value d;
  d["videoroom"] = "updated";
  d["subscribed"] = "ok";
  d["streams"] = streams;
  return pluginEvent(d, offer(sdp));
}

// A null publishers value leaves that key out, and an empty leaving text leaves out the leaving
// block. So one builder makes both a listing and a departure. The leaving text must be a decimal
// number, since stoll throws on anything else.
Json::Value publisherEvent(const Json::Value& publishers, const std::string& leaving = "") {
  Json::Value m;
  m["janus"] = "sessionevent";
  m["data"]["videoroom"] = "publisherevent";
  if (!publishers.isNull()) m["data"]["publishers"] = publishers;
  if (!leaving.empty()) m["data"]["leaving"]["id"] = Json::Int64(std::stoll(leaving));
  return m;
}

// Keeps the order of the request, so comparisons with its result check the order of feeds as well
// as the set. A message without feeds gives an empty vector.
std::vector<int64_t> feedIds(const Json::Value& message) {
  std::vector<int64_t> ids;
  for (const auto& f : message["body"]["feeds"]) ids.push_back(f["id"].asInt64());
  return ids;
}

}  // namespace

// Seven publishers: the first in the login answer, six more while the subscriber set-up is under way.
TEST(RtcSignalChannelRoom, SevenPublishersBatchesLeavingAndRelisting) {
  const std::string subscriberOffer = readFile(MRTC_FIXTURES_DIR "/sdputils/janus_subscriber_offer.sdp");
  Json::Value first(Json::arrayValue);
  first.append(publisher(101));
  Json::Value six(Json::arrayValue);
  for (int64_t id = 102; id <= 107; ++id) six.append(publisher(id));

  Json::Value subscriberSetuped;
  subscriberSetuped["janus"] = "setuped";
  subscriberSetuped["transaction"] = "$transaction";
  subscriberSetuped["data"]["ptype"] = "subscriber";
  // The handle given here must come back in later "subscribe" requests; the test compares it with
  // 99.
  subscriberSetuped["data"]["handle_id"] = 99;
  subscriberSetuped["data"]["streams"].append(feedStream(101, "0", "0", "audio"));
  subscriberSetuped["data"]["streams"].append(feedStream(101, "1", "1", "video"));
  subscriberSetuped["jsep"] = offer(subscriberOffer);

  Json::Value later(Json::arrayValue);
  // Of the five feeds in the first batch only 103 gets streams, under mids 4 and 5. The SDP below
  // gives those same mids their SSRCs, which makes 444 resolvable to user 103 until that user
  // leaves.
  later.append(feedStream(103, "0", "4", "audio"));
  later.append(feedStream(103, "1", "5", "video"));
  const std::string laterSdp =
      "v=0\r\na=mid:4\r\na=ssrc:444 cname:janusaudio\r\na=mid:5\r\na=ssrc:555 cname:janusvideo\r\n"
      "a=ssrc:556 cname:janusvideo\r\n";

  Json::Value relist(Json::arrayValue);
  relist.append(publisher(101));
  Json::Value lastStep;
  // This step expects no request, it only has a delay. Publisher 101 is listed again before 103
  // leaves, so the unsubscribe that ends the wait below comes after the re-listing has been sent.
  lastStep["delay_ms"] = 100;
  lastStep["send"].append(publisherEvent(relist));
  lastStep["send"].append(publisherEvent(Json::Value(), "103"));

  // The six further publishers are sent ahead of the subscriber's "setuped", so they arrive while
  // that set-up is still open and have to wait for it. The two "subscribe" steps that follow take
  // them in batches.
  SignalRoom room(scenarioWith({
      step(expectJanus("setup", "", "publisher"), {publisherSetuped(first)}),
      step(expectJanus("setup", "", "subscriber"), {publisherEvent(six), subscriberSetuped}),
      step(expectJanus("message", "start"), {ackAnswer(), started()}),
      step(expectJanus("message", "subscribe"), {subscribed(later, laterSdp)}),
      step(expectJanus("message", "start"), {ackAnswer(), started()}),
      step(expectJanus("message", "subscribe"), {subscribed(Json::Value(Json::arrayValue), "v=0\r\n")}),
      step(expectJanus("message", "start"), {ackAnswer(), started()}),
      lastStep,
  }));
  ASSERT_TRUE(room.login());
  // The unsubscribe is the last request this script should provoke, so once it is captured the
  // earlier ones can be counted.
  ASSERT_TRUE(room.pump([&] { return room.requests("unsubscribe").size() == 1; }));

  auto setups = room.requests("setup");
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[1]["body"]["ptype"].asString(), "subscriber");
  // Only the publisher known at login is in the set-up; the six later ones must not slip into it.
  EXPECT_EQ(feedIds(setups[1]), (std::vector<int64_t>{101}));
  EXPECT_EQ(setups[1]["body"]["feeds"][0]["mids"], parse(R"(["0","1"])"));
  EXPECT_EQ(setups[1]["body"]["room_config"]["publishers"].asInt(), 6);
  EXPECT_EQ(setups[1]["version"].asString(), "mrtc_v2");

  auto subscribes = room.requests("subscribe");
  ASSERT_EQ(subscribes.size(), 2u);
  // Six waiting feeds leave as five and one: 102 to 106 first, then 107 alone after the first
  // batch has been answered and started.
  EXPECT_EQ(feedIds(subscribes[0]), (std::vector<int64_t>{102, 103, 104, 105, 106}));
  EXPECT_EQ(feedIds(subscribes[1]), (std::vector<int64_t>{107}));
  EXPECT_EQ(subscribes[0]["handle_id"].asInt64(), 99);
  // One start for the set-up and one for each of the two subscribe batches.
  EXPECT_EQ(room.requests("start").size(), 3u);
  EXPECT_EQ(room.requests("start")[0]["jsep"]["partial"], true);

  // The leaving publisher: one unsubscribe of all its feed mids, its records gone.
  auto unsubscribes = room.requests("unsubscribe");
  // The request uses the publisher's own mids "0" and "1", not the subscriber-side "4" and "5"
  // under which the streams arrived.
  EXPECT_EQ(unsubscribes[0]["body"]["feeds"], parse(R"([{"id":103,"mids":["0","1"]}])"));
  EXPECT_NE(std::find(room.delegate->leaving.begin(), room.delegate->leaving.end(), 103),
            room.delegate->leaving.end());
  EXPECT_FALSE(room.channel->getUserWithID(103));
  EXPECT_FALSE(room.channel->getUserIDBySSRC("444"));
  EXPECT_FALSE(room.channel->isSubscribing());

  // Mids and SSRCs from the subscriber offer; the re-listed publisher kept them and was not asked for again.
  EXPECT_EQ(room.channel->getUserIDByMidID("0"), 101);
  EXPECT_EQ(room.channel->getUserIDByMidID("1"), 101);
  EXPECT_EQ(room.channel->getStreamSsrcByMidID("0"), "111111");
  EXPECT_EQ(room.channel->getStreamSsrcByMidID("1"), "222222");
  EXPECT_EQ(room.channel->getUserIDBySSRC("222222"), 101);
  EXPECT_EQ(room.channel->getStreamDescByMidID("1"), "video");
  EXPECT_EQ(room.requests("subscribe").size(), 2u);
  // One offer came with the set-up and one with each "updated" answer, including the answer whose
  // stream list is empty.
  EXPECT_EQ(room.delegate->subscriberJseps.size(), 3u);
  // Seven publishers were announced and 103 left, which leaves six.
  EXPECT_EQ(room.channel->remoteUserInfoList().size(), 6u);
  EXPECT_EQ(room.delegate->subscribeStarts.size(), 7u);
}

// The session refuses user 12: only 11 becomes a feed and a user, with one joined report.
TEST(RtcSignalChannelRoom, RefusedPublisherLeavesNoTrace) {
  Json::Value pubs(Json::arrayValue);
  pubs.append(publisher(11));
  pubs.append(publisher(12));
  SignalRoom room(scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(pubs)})}));
  // Must be set before login, because the publishers arrive inside the login answer and are
  // filtered then.
  room.delegate->refused = {12};
  ASSERT_TRUE(room.login());
  // The script has no reply for the second set-up; the test only needs that request to be sent and
  // the join to be reported. Both are awaited, so neither has to come first.
  ASSERT_TRUE(room.pump([&] { return room.requests("setup").size() == 2 && !room.delegate->events.empty(); }));
  EXPECT_EQ(feedIds(room.requests("setup")[1]), (std::vector<int64_t>{11}));
  ASSERT_EQ(room.channel->remoteUserInfoList().size(), 1u);
  EXPECT_EQ(room.channel->remoteUserInfoList()[0]->streamId, 11);
  EXPECT_FALSE(room.channel->getUserWithID(12));
  // Comparing the whole list also proves that nothing was reported for user 12.
  EXPECT_EQ(room.delegate->events, (std::vector<std::string>{"joined 11"}));
}
