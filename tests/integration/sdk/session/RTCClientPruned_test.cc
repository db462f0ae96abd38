/*
 * Logs an audience member in with prune signalling on, against a scripted reply that holds a
 * subscriber participant and no publisher. The script answers one mrtc_join; the test then checks
 * the join that was sent, that handle 22 from the reply leads to the subscriber connection, and
 * that this connection ends up with a local description. The settings have to be filled in before
 * login, since login sends the join under test.
 */
#include <gtest/gtest.h>

#include "integration/sdk/session/SessionRoomHarness.h"
#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"

using namespace session_test;
using namespace signal2;

namespace {

// The join reply of an audience: only the subscriber participant.
Json::Value audienceJoined() {
  return parse(R"({"janus":"mrtc_joined","session_id":5678,"transaction":"$transaction","data":{"roomId":1234,
    "mediaserver":{"ip":"127.0.0.5","port":"8000"},
    "participants":[{"ptype":"subscriber","handleId":22,"sdpInfo":{"serverIceUfrag":"su2","serverIcePwd":"sp2",
    "serverDtlsFingerprint":"EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD"}}]}})");
}

}  // namespace

TEST(RTCClientPruned, AudienceJoinsWithTheSubscriberOfferAndAppliesTheSynthesisedOffer) {
  // The scenario starts with no extra steps; the join step is appended by hand because it matches
  // on "mrtc" and not on a janus request.
  Json::Value scenario = scenarioWith({});
  Json::Value join;
  join["expect"]["mrtc"] = "mrtc_join";
  join["send"].append(audienceJoined());
  scenario["steps"].append(join);
  SessionRoom room(scenario);
  // The prune switch is set twice, on the client data here and on the settings below.
  room.clientData->enablePruneSignal = true;
  room.clientData->subscribeCount = 2;
  room.settings->setEnablePruneSignal(true);
  room.settings->setRoleType(2);
  room.settings->setHasAudio(true);
  room.settings->setHasVideo(true);
  ASSERT_TRUE(room.login()) << ::testing::PrintToString(room.delegate->lines());
  EXPECT_EQ(room.delegate->count("login "), 1u);

  std::vector<Json::Value> joins;
  for (const auto& m : room.received()) {
    if (m["mrtc"] == "mrtc_join") joins.push_back(m);
  }
  // ASSERT, because joins[0] is read next; a second join would also be an error.
  ASSERT_EQ(joins.size(), 1u);
  // An audience joins with the subscriber participant only.
  Json::StreamWriterBuilder w;
  // The join is searched as text, so a role is found however deep it is nested. The quotes in the
  // search strings keep longer words from matching.
  const std::string text = Json::writeString(w, joins[0]);
  EXPECT_NE(text.find("\"subscriber\""), std::string::npos);
  EXPECT_EQ(text.find("\"publisher\""), std::string::npos);
  // The subscriber wrapper is bound to its handle and gets the synthesised offer and our answer.
  ASSERT_TRUE(room.pump([&] { return room.client->connectionForHandleId(22) != nullptr; }));
  EXPECT_EQ(room.client->connectionForHandleId(22), room.client->subscriberJC());
  EXPECT_EQ(*room.client->roomModel()->subscriberHandleId(), 22);
  // An error ends the wait as well, so a failure shows in the next expectation with the delegate's
  // lines and not as a bare timeout.
  ASSERT_TRUE(room.pump([&] {
    auto pc = room.client->subscriberJC()->pc();
    return (pc && pc->localDescription()) || room.delegate->count("error ") > 0;
  }));
  EXPECT_EQ(room.delegate->count("error "), 0u) << ::testing::PrintToString(room.delegate->lines());
  EXPECT_FALSE(room.client->publisherJC());  // an audience publishes nothing
}
