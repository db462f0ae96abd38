/*
 * Drives a client session against a scripted signalling room: a scenario pairs requests it expects
 * with the replies to send. The tests fill in the settings, log in, and then pump until a request
 * or a line of the recording delegate turns up, because replies arrive asynchronously. Handle ids
 * tie the two sides together: 88 is the publisher's and 99 the subscriber's, both in the scripted
 * replies and in the requests checked afterwards.
 */
#include <gtest/gtest.h>

#include "integration/sdk/session/SessionRoomHarness.h"

using namespace session_test;
using namespace signal2;

namespace {

// Answers a "configure" request. The sender is 88, the handle the login test finds in
// publisherHandleId. The callers choose the SDP, which may be one that cannot be applied.
Json::Value configuredEvent(const std::string& sdp) {
  Json::Value e;
  e["janus"] = "event";
  e["sender"] = 88;
  e["transaction"] = "$transaction";
  e["plugindata"]["plugin"] = "janus.plugin.videoroom";
  e["plugindata"]["data"]["videoroom"] = "event";
  e["plugindata"]["data"]["configured"] = "ok";
  e["jsep"]["type"] = "answer";
  e["jsep"]["sdp"] = sdp;
  return e;
}

Json::Value feedStream(int64_t feed, const std::string& feedMid, const std::string& mid, const std::string& type) {
  Json::Value s;
  // The cast names jsoncpp's own 64-bit type, so the choice of constructor does not hang on what
  // int64_t is on the platform.
  s["feed_id"] = Json::Int64(feed);
  s["feed_mid"] = feedMid;
  s["mid"] = mid;
  s["type"] = type;
  return s;
}

// Confirms the "start" request that carries the subscriber's answer.
Json::Value started() {
  Json::Value d;
  d["videoroom"] = "event";
  d["started"] = "ok";
  return pluginEvent(d);
}

}  // namespace

TEST(RTCClientSession, LoginReportsTheStatesAndReleaseLeavesAndDestroys) {
  // The empty array means nobody else is publishing, so the script needs no subscriber steps.
  SessionRoom room(scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(Json::Value(Json::arrayValue))})}));
  ASSERT_TRUE(room.login());
  auto lines = room.delegate->lines();
  // ASSERT, as the first two lines are read by index next. Those must come in this order; the
  // login line may be anywhere after them.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "signal 100");
  EXPECT_EQ(lines[1], "signal 101");
  EXPECT_TRUE(room.delegate->has("login 1234"));
  EXPECT_EQ(*room.client->roomModel()->publisherHandleId, 88);

  room.client->releaseClient();
  // The wait is for "destroy", and the count of "leave" is taken after it, so the leave must have
  // been received by then.
  ASSERT_TRUE(room.pump([&] { return !room.requests("destroy").empty(); }));
  EXPECT_EQ(room.requests("leave").size(), 1u);
  const size_t sent = room.received().size();
  room.client->releaseClient();  // nothing left to release
  // A request that should not come can only be given time to appear: the predicate is never true,
  // so this pumps for the full 200 ms before the counts are compared.
  room.pump([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(room.received().size(), sent);
}

TEST(RTCClientSession, AutoPublishConfiguresWithTheOfferAndAppliesTheAnswer) {
  const std::string answer = readFile(MRTC_FIXTURES_DIR "/sdp/chromium_answer_av_data.sdp");
  SessionRoom room(scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(Json::Value(Json::arrayValue))}),
                                 step(expectJanus("message", "configure"), {configuredEvent(answer)})}));
  // With auto publish on, the login leads to the "configure" without a publish call from the test.
  room.settings->setIsAutoPublish(true);
  room.settings->setHasAudio(true);
  room.settings->setHasVideo(true);
  ASSERT_TRUE(room.login());
  ASSERT_TRUE(room.pump([&] { return !room.requests("configure").empty(); }));
  auto configure = room.requests("configure")[0];
  EXPECT_EQ(configure["handle_id"].asInt64(), 88);
  // The offer is marked by "key" in the jsep, while the subscriber's answer in a later test is
  // read from "type".
  EXPECT_EQ(configure["jsep"]["key"].asString(), "offer");
  const std::string offer = configure["jsep"]["sdp"].asString();
  EXPECT_NE(offer.find("m=audio"), std::string::npos);
  EXPECT_NE(offer.find("m=video"), std::string::npos);
  // The data channel's section. It is in the offer but has no entry in the streams compared below,
  // which list mids 0 and 1.
  EXPECT_NE(offer.find("m=application"), std::string::npos);
  EXPECT_EQ(configure["body"]["streams"],
            parse(R"([{"mid":"0","description":"audio"},{"mid":"1","description":"video","bitrate":40000}])"));
  // The answer reaches the publisher connection: the local user is then streaming.
  ASSERT_TRUE(room.pump([&] {
    // User 42 is the local one. The lookup may give null before the user is known, and an error
    // ends the wait early so that the next expectation can print the delegate's lines.
    auto me = room.client->signalingChannel()->getUserWithID(42);
    return (me && me->streaming) || room.delegate->count("error ") > 0;
  }));
  EXPECT_EQ(room.delegate->count("error "), 0u) << ::testing::PrintToString(room.delegate->lines());
  EXPECT_TRUE(room.client->trackForMediaTarget("audio"));
  EXPECT_TRUE(room.client->trackForMediaTarget("video"));
  EXPECT_EQ(room.client->connectionForHandleId(88), room.client->publisherJC());
}

namespace {

// The subscriber "setuped" with user 101's audio and video (mids 0 and 1) and the server's offer.
Json::Value subscriberSetupedFor101(const std::string& serverOffer) {
  Json::Value setuped;
  setuped["janus"] = "setuped";
  setuped["transaction"] = "$transaction";
  setuped["data"]["ptype"] = "subscriber";
  setuped["data"]["handle_id"] = 99;
  setuped["data"]["streams"].append(feedStream(101, "0", "0", "audio"));
  setuped["data"]["streams"].append(feedStream(101, "1", "1", "video"));
  setuped["jsep"]["type"] = "offer";
  setuped["jsep"]["sdp"] = serverOffer;
  return setuped;
}

}  // namespace

TEST(RTCClientSession, RemotePublisherIsSubscribedWithOurAnswer) {
  const std::string serverOffer = readFile(MRTC_FIXTURES_DIR "/sdputils/janus_subscriber_offer.sdp");
  Json::Value pubs(Json::arrayValue);
  pubs.append(publisher(101));
  Json::Value subscriberSetuped = subscriberSetupedFor101(serverOffer);
  // The order of the exchange: the publisher's setup announces user 101, the client then asks for
  // a subscriber by itself, and it answers the server's offer in "start".
  SessionRoom room(scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(pubs)}),
                                 step(expectJanus("setup", "", "subscriber"), {subscriberSetuped}),
                                 step(expectJanus("message", "start"), {ackAnswer(), started()})}));
  ASSERT_TRUE(room.login());
  ASSERT_TRUE(room.pump([&] { return !room.requests("start").empty() || room.delegate->count("error ") > 0; }));
  ASSERT_EQ(room.delegate->count("error "), 0u) << ::testing::PrintToString(room.delegate->lines());
  auto start = room.requests("start")[0];
  // The answer must go out on the subscriber's handle, 99 from the setuped reply, and not on the
  // publisher's 88.
  EXPECT_EQ(start["handle_id"].asInt64(), 99);
  const std::string answer = start["jsep"]["sdp"].asString();
  // The subscriber connection takes media and sends none.
  EXPECT_NE(answer.find("a=recvonly"), std::string::npos);
  EXPECT_EQ(start["jsep"]["type"].asString(), "answer");
  ASSERT_TRUE(room.pump([&] { return room.delegate->count("stream ") == 2; }));
  EXPECT_TRUE(room.delegate->has("joined 101 user101"));
  EXPECT_TRUE(room.delegate->has("stream 101 user101 audio 1 2"));
  EXPECT_TRUE(room.delegate->has("stream 101 user101 video 1 1"));
  EXPECT_TRUE(room.client->connectionForHandleId(99));
  EXPECT_EQ(room.client->getStreamUserListOfRoom(), std::vector<int64_t>{101});
  // The receiving transceivers become the user's remote tracks, with the stream description of their mid.
  ASSERT_TRUE(room.pump([&] { return room.delegate->count("video ") + room.delegate->count("audio ") >= 2; }))
      << ::testing::PrintToString(room.delegate->lines());
  // The last number equals the mid given in subscriberSetupedFor101: 0 for the audio, 1 for the
  // video.
  EXPECT_TRUE(room.delegate->has("audio 101 0"));
  EXPECT_TRUE(room.delegate->has("video video 101 1"));
  EXPECT_EQ(room.client->remoteVideoPlayState(101), true);
  EXPECT_EQ(room.client->remoteAudioPlayState(101), true);
}

// A section our answer rejects (here: video in codecs the engine does not decode) is never reported
// as video available nor as a started stream; the audio beside it is.
TEST(RTCClientSession, ARejectedVideoSectionIsNeverReportedAvailable) {
  std::string serverOffer = readFile(MRTC_FIXTURES_DIR "/sdputils/janus_subscriber_offer.sdp");
  // The search starts again from the beginning on each pass and ends because the replacement does
  // not contain the text searched for. The 10 is the length of "H264/90000"; the new text is one
  // character shorter.
  for (size_t at; (at = serverOffer.find("H264/90000")) != std::string::npos;) serverOffer.replace(at, 10, "VP9/90000");
  Json::Value pubs(Json::arrayValue);
  pubs.append(publisher(101));
  Json::Value subscriberSetuped = subscriberSetupedFor101(serverOffer);
  SessionRoom room(scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(pubs)}),
                                 step(expectJanus("setup", "", "subscriber"), {subscriberSetuped}),
                                 step(expectJanus("message", "start"), {ackAnswer(), started()})}));
  ASSERT_TRUE(room.login());
  ASSERT_TRUE(room.pump([&] { return !room.requests("start").empty() || room.delegate->count("error ") > 0; }));
  const std::string answer = room.requests("start")[0]["jsep"]["sdp"].asString();
  // In SDP a port of 0 in the answer rejects the section. It still has to be listed, since answer
  // sections match the offer's by position.
  EXPECT_NE(answer.find("m=video 0 "), std::string::npos) << answer;
  // The audio track shows that the remote tracks are being reported; the 300 ms below then leave
  // time for a wrong video report to arrive.
  ASSERT_TRUE(room.pump([&] { return room.delegate->has("audio 101 0"); })) << ::testing::PrintToString(room.delegate->lines());
  EXPECT_TRUE(room.delegate->has("stream 101 user101 audio 1 2"));
  room.pump([] { return false; }, std::chrono::milliseconds(300));
  for (const auto& line : room.delegate->lines()) {
    // A line that starts with "video " would put the match at 0; any other line gives npos.
    EXPECT_NE(line.rfind("video ", 0), 0u) << line;
    EXPECT_EQ(line.find("stream 101 user101 video"), std::string::npos) << line;
  }
}

TEST(RTCClientSession, RoomCommandsNeedTheLoginAndGoToTheSignalChannel) {
  Json::Value success;
  success["janus"] = "success";
  success["transaction"] = "$transaction";
  Json::Value scenario = scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(Json::Value(Json::arrayValue))})});
  // The commands have no steps of their own in the script; a success for "message" is registered
  // under "auto" instead.
  scenario["auto"]["message"] = success;
  SessionRoom room(scenario);
  ASSERT_TRUE(room.login());
  room.clientData->isEnableMultiStream = false;  // the facade's record: the session keeps its copy
  // Requests up to here belong to the login and are skipped when the commands are collected below.
  const size_t before = room.received().size();
  room.client->kickoffUser(7);
  room.client->shutupUser(7, true);
  room.client->disbandRtcRoom();
  room.client->startRoomMediaRelay("room-b", 9, "tok");
  EXPECT_EQ(room.client->sendMessageBySignalChannel("hello"), 0);
  // Five calls were made and each is expected to send one request.
  ASSERT_TRUE(room.pump([&] { return room.received().size() >= before + 5; }));
  std::vector<std::string> requests;
  const auto all = room.received();
  for (size_t i = before; i < all.size(); ++i) requests.push_back(all[i]["body"]["request"].asString());
  // Comparing whole vectors checks the order and that nothing extra was sent. shutupUser goes out
  // as "forwardconfigure" and the text message as "senddata".
  EXPECT_EQ(requests, (std::vector<std::string>{"kickoutuser", "forwardconfigure", "disbandroom", "start_media_relay",
                                                "senddata"}));
}

TEST(RTCClientSession, AnUnusableAnswerIsReportedAs507AndLeavesTheUserNotStreaming) {
  // The answer is a lone version line without the other lines that SDP requires, so the
  // description cannot be applied.
  SessionRoom room(scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(Json::Value(Json::arrayValue))}),
                                 step(expectJanus("message", "configure"), {configuredEvent("v=0\r\n")})}));
  room.settings->setIsAutoPublish(true);
  room.settings->setHasAudio(true);
  room.settings->setHasVideo(false);
  ASSERT_TRUE(room.login());
  ASSERT_TRUE(room.pump([&] { return room.delegate->count("error 507") > 0; }));
  auto errors = room.delegate->starting("error 507");
  // The failure must be reported once, not again by a later stage.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(", publisher setRemoteDescription fail"), std::string::npos) << errors[0];
  auto me = room.client->signalingChannel()->getUserWithID(42);
  // Either outcome is fine: no record of the local user, or one that is not marked as streaming.
  EXPECT_TRUE(!me || !me->streaming);
  EXPECT_FALSE(room.client->trackForMediaTarget("video"));
}

TEST(RTCClientSession, ScreenShareWithoutACapturerPublishesItsAudioOnASendOnlyTransceiver) {
  // Two "configure" steps: one for publishing the screen, one for the new offer after it is
  // stopped.
  SessionRoom room(scenarioWith({step(expectJanus("setup", "", "publisher"), {publisherSetuped(Json::Value(Json::arrayValue))}),
                                 step(expectJanus("message", "configure"), {configuredEvent("$answer")}),
                                 step(expectJanus("message", "configure"), {configuredEvent("$answer")})}));
  // With microphone and camera off, the screen's audio is the first section of the offer and so
  // gets mid 0.
  room.settings->setHasAudio(false);
  room.settings->setHasVideo(false);
  ASSERT_TRUE(room.login());
  room.client->publishStreamingForMediaTarget("video_screen");
  ASSERT_TRUE(room.pump([&] { return !room.requests("configure").empty(); }));
  auto configure = room.requests("configure")[0];
  EXPECT_EQ(configure["body"]["streams"], parse(R"([{"mid":"0","description":"audio_screen"}])"));
  const std::string offer = configure["jsep"]["sdp"].asString();
  EXPECT_NE(offer.find("a=sendonly"), std::string::npos);
  // The delegate was asked for a screen capturer and had none, so there is no video track, yet the
  // audio is published all the same.
  EXPECT_TRUE(room.delegate->has("capturer? video_screen"));
  EXPECT_FALSE(room.client->trackForMediaTarget("video_screen"));

  // Stopping the target turns its transceiver inactive and renegotiates.
  room.client->stopPublishStreamingForMediaTargets({"audio_screen"});
  ASSERT_TRUE(room.pump([&] { return room.requests("configure").size() == 2; }));
  // The section stays in the new offer as inactive; it is not removed.
  EXPECT_NE(room.requests("configure")[1]["jsep"]["sdp"].asString().find("a=inactive"), std::string::npos);
  EXPECT_FALSE(room.client->trackForMediaTarget("audio_screen"));
}
