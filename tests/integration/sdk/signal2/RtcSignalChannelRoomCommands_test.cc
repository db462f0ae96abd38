#include <gtest/gtest.h>

#include "integration/sdk/signal2/SignalRoomHarness.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalLogMask.h"

using namespace signal2;

namespace {

Json::Value withoutTransaction(Json::Value m) {
  m.removeMember("transaction");
  return m;
}

}  // namespace

// Every room command as it leaves the client, in order.
TEST(RtcSignalChannelRoomCommands, GoldenJson) {
  Json::Value pubs(Json::arrayValue);
  pubs.append(publisher(7));
  Json::Value success;
  success["janus"] = "success";
  success["transaction"] = "$transaction";
  success["data"]["id"] = 7;
  success["data"]["userattribute"] = "attr7";
  Json::Value scenario = scenarioWith({step(expectJanus("setup"), {publisherSetuped(pubs)})});
  scenario["auto"]["message"] = success;
  SignalRoom room(scenario, false);
  ASSERT_TRUE(room.login());
  auto& c = *room.channel;

  // Preconditions that send nothing.
  EXPECT_EQ(c.sendDataWithUserId("", 7, false), -1);
  c.startRoomMediaRelay("", 9, "t");
  EXPECT_EQ(c.getAttribute(12345), -1);
  // The local user answers at once, before any attribute is set.
  EXPECT_EQ(c.getAttribute(42), 0);
  ASSERT_EQ(room.delegate->attributes.size(), 1u);
  EXPECT_EQ(room.delegate->attributes[0], std::make_pair(int64_t{42}, std::string()));

  EXPECT_EQ(c.sendData("hi", false), 0);
  EXPECT_EQ(c.sendDataWithUserId("psst", 7, true), 0);
  c.setAttribute("mine");
  EXPECT_EQ(c.getAttribute(7), 0);
  c.signalShutupUser(7, false);
  c.signalKickoffUser(7);
  c.signalDisbandRoom();
  c.startLiveServerStreaming("rtmp://127.0.0.1/live/key", true, true, "", 0);
  c.stopLiveServerStreaming(1);
  c.startRoomMediaRelay("room-b", 9, "");
  c.stopRoomMediaRelay("room-b", 9);
  c.stopRoomMediaRelayAll();

  const char* golden[] = {
      R"({"body":{"data":"hi","id":42,"internal":false,"request":"senddata","room":1234,"to":0},"handle_id":88,"janus":"message","session_id":77})",
      R"({"body":{"data":"psst","id":42,"internal":true,"request":"senddata","room":1234,"to":7},"handle_id":88,"janus":"message","session_id":77})",
      R"({"body":{"id":42,"request":"setuserattribute","room":1234,"userattribute":"mine"},"handle_id":88,"janus":"message","session_id":77})",
      R"({"body":{"id":7,"request":"getuserattribute","room":1234},"handle_id":88,"janus":"message","session_id":77})",
      R"({"body":{"audio":false,"data":false,"request":"forwardconfigure","room":1234,"target":7,"video":false},"janus":"message","session_id":77})",
      R"({"body":{"request":"kickoutuser","room":1234,"target":7},"janus":"message","session_id":77})",
      R"({"body":{"request":"disbandroom","room":1234},"janus":"message","session_id":77})",
      R"({"body":{"id":42,"level":"room","request":"startbypass","rtmp":{"mix":true,"mixTemplate":"side_by_side_primary_360p_4_3","url":"rtmp://127.0.0.1/live/key"},"room":1234},"janus":"message","session_id":77})",
      R"({"body":{"id":42,"level":"anchor","request":"stopbypass","room":1234},"janus":"message","session_id":77})",
      R"({"body":{"dest_id":9,"dest_room_name":"room-b","dest_token":"","request":"start_media_relay"},"handle_id":88,"janus":"message","session_id":77})",
      R"({"body":{"dest_id":9,"dest_room_name":"room-b","request":"stop_media_relay"},"handle_id":88,"janus":"message","session_id":77})",
      R"({"body":{"request":"stop_media_relay","stopall":true},"handle_id":88,"janus":"message","session_id":77})",
      // The attribute's success handler tells the room.
      R"({"body":{"data":"mine","id":42,"internal":true,"request":"senddata","room":1234,"to":0},"handle_id":88,"janus":"message","session_id":77})",
  };
  const size_t n = sizeof(golden) / sizeof(golden[0]);
  ASSERT_TRUE(room.pump([&] { return room.received().size() >= 1 + n && room.delegate->relay.size() == 3; }));
  auto got = room.received();
  std::vector<Json::Value> commands(got.begin() + 1, got.end());
  std::vector<Json::Value> expected;
  for (const char* g : golden) expected.push_back(parse(g));
  // The success of "setuserattribute" comes back while the later commands are written: compare as sets.
  ASSERT_EQ(commands.size(), n);
  for (const auto& e : expected) {
    bool found = std::any_of(commands.begin(), commands.end(), [&](const Json::Value& m) { return withoutTransaction(m) == e; });
    EXPECT_TRUE(found) << e.toStyledString();
  }

  EXPECT_EQ(room.delegate->relay, (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {2, 1}, {2, 1}}));
  // The asked attribute reached the delegate and the user record.
  EXPECT_NE(std::find(room.delegate->attributes.begin(), room.delegate->attributes.end(),
                      std::make_pair(int64_t{7}, std::string("attr7"))),
            room.delegate->attributes.end());
  EXPECT_EQ(room.channel->getUserWithID(7)->attribute, std::optional<std::string>("attr7"));
}

TEST(RtcSignalChannelRoomCommands, RelayTokensAndPushAddressesAreMaskedInLogs) {
  Json::Value m = parse(
      R"({"body":{"dest_token":"relay-secret","token":"t1","rtmp":{"url":"rtmp://h/live/streamkey","mix":true}},)"
      R"("bypass_event":{"rtmp":"rtmp://h/live/streamkey2","level":"room"}})");
  std::string logged = RtcSignalLogMask::maskedJson(m);
  for (const char* secret : {"relay-secret", "t1\"", "streamkey"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
  }
  EXPECT_NE(logged.find("\"level\":\"room\""), std::string::npos);
}

TEST(RtcSignalChannelRoomCommands, IcePasswordsAndSrtpKeysInJsepAreMaskedInLogs) {
  Json::Value m = parse(
      R"({"janus":"event","jsep":{"type":"offer","sdp":"v=0\r\na=ice-ufrag:uf\r\na=ice-pwd:pw-secret\r\n)"
      R"(a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:key-secret\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"}})");
  std::string logged = RtcSignalLogMask::maskedJson(m);
  for (const char* secret : {"pw-secret", "key-secret"}) EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
  EXPECT_NE(logged.find("a=ice-ufrag:uf"), std::string::npos);
  EXPECT_NE(logged.find("m=video 9"), std::string::npos);
}
