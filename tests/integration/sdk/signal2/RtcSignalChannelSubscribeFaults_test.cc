/*
 * Subscription requests are made by hand or by publisher lists while the scripted server refuses
 * some of them, to show that one failure does not stall the rest. The first test turns automatic
 * subscription off, so its feeds are requested through setSubscribeState; the second leaves it on
 * and has the subscriber set-up itself fail. Both read the outcome from the captured requests, and
 * the first also looks at the pending queue and the delegate's errors.
 */
#include <gtest/gtest.h>

#include "integration/sdk/signal2/SignalRoomHarness.h"

using namespace signal2;

namespace {

// A single mid "0" with SSRC 7001. The set-up's stream list names the same mid, which lets the
// channel link it to that SSRC.
Json::Value offerJsep() {
  Json::Value j;
  j["type"] = "offer";
  j["sdp"] = "v=0\r\na=mid:0\r\na=ssrc:7001 cname:janusvideo\r\n";
  return j;
}

Json::Value feeds(const std::string& text) { return parse(text); }

}  // namespace

// One user without the asked kind does not cancel the others; audio is added after video; a refused
// "subscribe" reports its code and lets the waiting request go; a refused answer does not block.
TEST(RtcSignalChannelSubscribeFaults, ManualPassesErrorsAndRefusedAnswers) {
  Json::Value pubs(Json::arrayValue);
  Json::Value audioOnly = publisher(5);
  // publisher() puts audio first, so cutting the list to one stream leaves user 5 without video.
  audioOnly["streams"].resize(1);
  pubs.append(audioOnly);
  pubs.append(publisher(7));
  pubs.append(publisher(8));

  Json::Value subSetuped;
  subSetuped["janus"] = "setuped";
  subSetuped["transaction"] = "$transaction";
  subSetuped["data"]["ptype"] = "subscriber";
  subSetuped["data"]["handle_id"] = 99;
  // User 7's video is mid "1" at the publisher and mid "0" at the subscriber, so the two
  // numberings cannot be mixed up unnoticed.
  subSetuped["data"]["streams"] = parse(R"([{"feed_id":7,"feed_mid":"1","mid":"0","type":"video"}])");
  subSetuped["jsep"] = offerJsep();

  Json::Value refused = parse(R"({"videoroom":"event","error_code":429,"error":"too many"})");
  Json::Value notStarted = parse(R"({"videoroom":"event","started":"failed"})");
  Json::Value subscribedData = parse(R"({"videoroom":"updated","subscribed":"ok","streams":[]})");

  SignalRoom room(scenarioWith({
                      step(expectJanus("setup", "", "publisher"), {publisherSetuped(pubs)}),
                      step(expectJanus("setup", "", "subscriber"), {subSetuped}),
                      step(expectJanus("message", "start"), {ackAnswer()}),
                      step(expectJanus("message", "subscribe"), {pluginEvent(refused)}),
                      step(expectJanus("message", "subscribe"), {pluginEvent(subscribedData, offerJsep())}),
                      step(expectJanus("message", "start"), {ackAnswer(), pluginEvent(notStarted)}),
                  }),
                  false);
  ASSERT_TRUE(room.login());
  auto& c = *room.channel;
  // The second flag asks for audio and the third for video. Here only video is wanted: user 5 has
  // none and drops out, and user 7 contributes mid "1" alone.
  c.setSubscribeState(true, false, true, {5, 7});
  ASSERT_TRUE(room.pump([&] { return room.requests("start").size() == 1; }));
  auto setups = room.requests("setup");
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[1]["body"]["feeds"], feeds(R"([{"id":7,"mids":["1"]}])"));
  EXPECT_EQ(c.getStreamSsrcByMidID("0"), "7001");

  // The session marks user 7 as receiving video; audio comes on top.
  c.setUserStreamState(true, 7, std::string("video"));
  c.setSubscribeState(true, true, false, {7});
  c.setSubscribeState(true, true, true, {8});
  // Of the two requests just made one is left pending: the one for user 8 waits behind the one for
  // user 7, which the script will refuse.
  EXPECT_EQ(c.pendingSubscribeRequests().size(), 1u);

  // The second start is answered with "failed", yet the channel must still leave its subscribing
  // state; a wait for the request alone would not show that.
  ASSERT_TRUE(room.pump([&] { return room.requests("start").size() == 2 && !c.isSubscribing(); }));
  auto subscribes = room.requests("subscribe");
  ASSERT_EQ(subscribes.size(), 2u);
  // Only the audio mid is requested, because user 7 is already marked as receiving video.
  EXPECT_EQ(subscribes[0]["body"]["feeds"], feeds(R"([{"id":7,"mids":["0"]}])"));
  EXPECT_EQ(subscribes[1]["body"]["feeds"], feeds(R"([{"id":8,"mids":["0","1"]}])"));
  ASSERT_TRUE(room.pump([&] { return !room.delegate->errors.empty(); }));
  // The delegate sees 455 although the refusal carried error_code 429, so do not expect the
  // server's number here.
  EXPECT_EQ(room.delegate->errors[0].first, 455);
  EXPECT_TRUE(c.pendingSubscribeRequests().empty());
}

// A refused subscriber set-up: the requests that waited for it go out with the next one.
TEST(RtcSignalChannelSubscribeFaults, RefusedSetupDoesNotBlockLaterSubscriptions) {
  Json::Value first(Json::arrayValue);
  first.append(publisher(101));
  Json::Value one(Json::arrayValue), two(Json::arrayValue);
  one.append(publisher(103));
  two.append(publisher(102));
  auto listEvent = [](const Json::Value& pubs) {
    Json::Value m;
    m["janus"] = "sessionevent";
    m["data"]["videoroom"] = "publisherevent";
    m["data"]["publishers"] = pubs;
    return m;
  };
  Json::Value error;
  // The set-up is refused with a top-level "error" message, unlike the refused subscribe above,
  // which comes as a plug-in event.
  error["janus"] = "error";
  error["transaction"] = "$transaction";
  error["error"]["code"] = 448;
  error["error"]["reason"] = "no";
  Json::Value later;
  // With a delay and no expected request, this step brings a new publisher after the refusal, and
  // that triggers the next set-up.
  later["delay_ms"] = 50;
  later["send"].append(listEvent(two));
  // Publisher 103 is announced before the error is sent, so its request is already waiting on the
  // set-up that then fails.
  SignalRoom room(scenarioWith({
      step(expectJanus("setup", "", "publisher"), {publisherSetuped(first)}),
      step(expectJanus("setup", "", "subscriber"), {listEvent(one), error}),
      later,
  }));
  ASSERT_TRUE(room.login());
  // The three are the publisher's set-up, the refused subscriber set-up and the new subscriber
  // set-up.
  ASSERT_TRUE(room.pump([&] { return room.requests("setup").size() == 3; }));
  auto setups = room.requests("setup");
  EXPECT_EQ(setups[1]["body"]["feeds"], feeds(R"([{"id":101,"mids":["0","1"]}])"));
  // The waiting 103 is merged with the new 102, and 102 stands first although it was announced
  // later. Feed 101 from the refused set-up is not repeated.
  EXPECT_EQ(setups[2]["body"]["feeds"], feeds(R"([{"id":102,"mids":["0","1"]},{"id":103,"mids":["0","1"]}])"));
  // The channel's token travels in the set-up, as the server expects it.
  EXPECT_EQ(setups[2]["body"]["token"].asString(), "secret-token");
}
