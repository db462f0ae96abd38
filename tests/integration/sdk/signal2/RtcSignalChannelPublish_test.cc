#include <gtest/gtest.h>

#include "integration/sdk/signal2/SignalRoomHarness.h"

using namespace signal2;

namespace {

const std::string kOffer = readFile(MRTC_FIXTURES_DIR "/sdp/chromium_offer_av_data.sdp");

// The published transceivers of that offer: audio on 0, video on 1 (data carries no stream).
std::shared_ptr<RtcSubscribingStreamInfoMS> offerStreams() {
  auto set = std::make_shared<RtcSubscribingStreamInfoMS>();
  auto a = std::make_shared<MidInfo>();
  a->feedMid = "0";
  a->desc = "audio";
  auto v = std::make_shared<MidInfo>();
  v->feedMid = "1";
  v->desc = "video";
  v->bitrate = 40000;
  auto d = std::make_shared<MidInfo>();
  set->midInfoList = {a, v, d};
  return set;
}

Json::Value configuredEvent(const std::string& configured, const std::string& sdp) {
  Json::Value e;
  e["janus"] = "event";
  e["sender"] = 88;
  e["transaction"] = "$transaction";
  e["plugindata"]["plugin"] = "janus.plugin.videoroom";
  e["plugindata"]["data"]["videoroom"] = "event";
  e["plugindata"]["data"]["configured"] = configured;
  e["jsep"]["type"] = "answer";
  e["jsep"]["sdp"] = sdp;
  return e;
}

}  // namespace

TEST(RtcSignalChannelPublish, ConfigureCarriesTheStreamsAndJsepAndTheAnswerReachesTheSession) {
  const std::string answer = readFile(MRTC_FIXTURES_DIR "/sdp/chromium_answer_av_data.sdp");
  SignalRoom room(scenarioWith({step(expectJanus("setup"), {publisherSetuped(Json::Value(Json::arrayValue))}),
                                step(expectJanus("message", "configure"), {configuredEvent("ok", answer)})}));
  ASSERT_TRUE(room.login());
  room.channel->publisherCreateOffer(88, offerStreams(), kOffer);
  ASSERT_TRUE(room.pump([&] { return !room.delegate->publisherJseps.empty(); }));
  EXPECT_EQ(room.delegate->publisherJseps[0]["sdp"].asString(), answer);
  EXPECT_EQ(room.delegate->publisherJseps[0]["type"].asString(), "answer");

  auto configure = room.requests("configure");
  ASSERT_EQ(configure.size(), 1u);
  EXPECT_EQ(configure[0]["handle_id"].asInt64(), 88);
  EXPECT_EQ(configure[0]["session_id"].asInt64(), 77);
  EXPECT_EQ(configure[0]["jsep"]["key"].asString(), "offer");
  EXPECT_EQ(configure[0]["jsep"]["sdp"].asString(), kOffer);
  EXPECT_FALSE(configure[0]["jsep"].isMember("type"));
  EXPECT_EQ(configure[0]["body"]["streams"],
            parse(R"([{"mid":"0","description":"audio"},{"mid":"1","description":"video","bitrate":40000}])"));
  EXPECT_EQ(configure[0]["body"]["display"].asString(), "me");
}

TEST(RtcSignalChannelPublish, ConfiguredOtherThanOkIsReported) {
  SignalRoom room(scenarioWith({step(expectJanus("setup"), {publisherSetuped(Json::Value(Json::arrayValue))}),
                                step(expectJanus("message", "configure"), {configuredEvent("failed", "v=0\r\n")})}));
  ASSERT_TRUE(room.login());
  auto empty = std::make_shared<RtcSubscribingStreamInfoMS>();
  room.channel->publisherCreateOffer(88, empty, kOffer);
  ASSERT_TRUE(room.pump([&] { return !room.delegate->errors.empty(); }));
  EXPECT_EQ(room.delegate->errors[0].first, 451);
  EXPECT_TRUE(room.delegate->publisherJseps.empty());
  // An empty stream set: "display" but no "streams".
  auto configure = room.requests("configure");
  ASSERT_EQ(configure.size(), 1u);
  EXPECT_FALSE(configure[0]["body"].isMember("streams"));
  EXPECT_TRUE(configure[0]["body"].isMember("display"));
}

TEST(RtcSignalChannelPublish, NothingBeforeTheSessionAndUnpublishClearsTheLocalUser) {
  Json::Value success;
  success["janus"] = "success";
  success["transaction"] = "$transaction";
  SignalRoom room(scenarioWith({step(expectJanus("setup"), {publisherSetuped(Json::Value(Json::arrayValue))}),
                                step(expectJanus("message", "unpublish"), {success})}));
  room.channel->publisherCreateOffer(88, offerStreams(), kOffer);  // no session yet: dropped
  ASSERT_TRUE(room.login());
  auto me = room.channel->setUserStreamState(true, 42);
  ASSERT_TRUE(me);
  bool pushing = me->remotePushing;
  room.channel->unpublishWithHandleId(88);
  ASSERT_TRUE(room.pump([&] { return !me->streaming; }));
  EXPECT_FALSE(me->video);
  EXPECT_FALSE(me->audio);
  EXPECT_EQ(me->remotePushing, pushing);
  EXPECT_TRUE(room.requests("configure").empty());
}
