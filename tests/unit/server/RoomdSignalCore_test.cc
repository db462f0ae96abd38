/*
 * Drives a signalling core with JSON text as a client would send it, and checks the replies, the
 * notices to other room members and the calls made on a fake media plane. The core gets its output
 * callback, id source and media plane from the fixture, and time as an argument, so no socket,
 * timer or real media takes part. A test logs users in, keeps the session and handle ids from the
 * reply and builds later requests from them. All output lands in one shared list, which a test
 * clears before the step it wants to look at.
 */
#include "server/room/RoomdSignalCore.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace {

// One message the core sent, parsed back from its text, with the connection it was meant for.
struct Sent {
  uint64_t connection;
  Json::Value message;
};

// Each call leaves one line in log, so log.back() tells what the core asked for last. The fields
// choose what configure returns: no value when accept is false, which is checked first; an object
// with only "error" when refusal is set; otherwise an answer, with "video_refused" added inside it
// when videoRefused is set.
class FakeMedia : public RoomMediaPlane {
 public:
  void handleJoined(int64_t, int64_t, int64_t) override { log.push_back("joined"); }
  void handleLeft(int64_t, int64_t) override { log.push_back("left"); }
  std::optional<Json::Value> configure(int64_t, const Json::Value&, const Json::Value& jsep) override {
    log.push_back("configure:" + jsep["type"].asString() + ":" + jsep["sdp"].asString());
    if (!accept) return std::nullopt;
    if (!refusal.empty()) {
      Json::Value error;
      error["error"] = refusal;
      return error;
    }
    Json::Value answer;
    answer["type"] = "answer";
    answer["sdp"] = "v=0 answer";
    if (!videoRefused.empty()) answer["video_refused"].append(videoRefused);
    return answer;
  }
  void unpublish(int64_t) override { log.push_back("unpublish"); }
  std::optional<Json::Value> subscriberOffer(int64_t, const std::vector<SubscribedStream>& streams) override {
    size_t active = 0;
    // Closed streams stay in the list with active false, so the log line carries both counts:
    // "offer:2:1" means two streams, one of them active.
    for (const auto& s : streams) active += s.active ? 1 : 0;
    log.push_back("offer:" + std::to_string(streams.size()) + ":" + std::to_string(active));
    Json::Value offer;
    offer["type"] = "offer";
    offer["sdp"] = "v=0 sub";
    return offer;
  }
  bool subscriberAnswer(int64_t, const Json::Value& jsep) override {
    log.push_back("answer:" + jsep["sdp"].asString());
    return true;
  }
  bool accept = true;
  std::string refusal;       // the media plane refuses the offer
  std::string videoRefused;  // a video section not taken
  std::vector<std::string> log;
};

class RoomdSignalCoreTest : public ::testing::Test {
 protected:
  // Must stay declared before core_: members are initialised in declaration order, and the
  // initialiser of core_ passes this pointer on.
  std::shared_ptr<FakeMedia> media_ = std::make_shared<FakeMedia>();
  RoomdSignalCore::Config Config() {
    RoomdSignalCore::Config config;
    config.sessionTimeoutMs = 60000;
    return config;
  }
  // Both callbacks capture the fixture and use sent_ and counter_, which are initialised after
  // core_. They may therefore run only once the fixture is built, as a result of the calls a test
  // makes, and not from the core's constructor.
  RoomdSignalCore core_{Config(),
                        [this](uint64_t c, const std::string& text) {
                          Json::Value value;
                          std::string errors;
                          // newCharReader() returns a raw pointer that the caller owns, so it goes
                          // straight into a unique_ptr.
                          std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
                          EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
                          sent_.push_back({c, value});
                        },
                        [this] { return ++counter_; }, media_};
  // The id source increments before it returns, so the first id handed out is 101 and none equals
  // a user or connection number used in these tests, which are all below 10.
  uint64_t counter_ = 100;
  std::vector<Sent> sent_;
  // Milliseconds, on the same scale as sessionTimeoutMs. Tests set it by hand, so a minute passes
  // without waiting.
  int64_t now_ = 0;

  // Builds a publisher setup whose transaction is "t" plus the user id, for example "t1". The
  // extra text is pasted inside the body object as it is, so it has to begin with a comma and be
  // valid JSON members.
  static std::string Setup(int64_t user, const std::string& room = "room-a", const std::string& extra = "") {
    return R"({"janus":"setup","transaction":"t)" + std::to_string(user) +
           R"(","body":{"plugin":"janus.plugin.videoroom","app_id":"app","room_name":")" + room + R"(","id":)" +
           std::to_string(user) + R"(,"display":"u)" + std::to_string(user) + R"(","ptype":"publisher")" + extra +
           "}}";
  }
  // Logs the user in on its own connection (the user id); returns the setuped data.
  Json::Value Login(int64_t user, const std::string& room = "room-a", const std::string& extra = "") {
    // Clears the earlier output but leaves that of this login in place, so a test can look at the
    // room notices afterwards. The reply is taken from sent_[0], which relies on the core
    // answering the newcomer before it tells anyone else. With no output a null value is returned
    // instead of indexing an empty list.
    sent_.clear();
    core_.receive(user, Setup(user, room, extra), now_);
    EXPECT_FALSE(sent_.empty());
    return sent_.empty() ? Json::Value() : sent_[0].message["data"];
  }
  // Takes the session and handle ids from the data of a login reply. The body is pasted in raw and
  // only the outermost brace is added after it, so a caller can close the body object itself and
  // go on with a "jsep" member beside it. An empty body leaves the member out.
  std::string Request(const Json::Value& data, const std::string& janus, const std::string& tid,
                      const std::string& body = "") {
    std::string text = R"({"janus":")" + janus + R"(","transaction":")" + tid + R"(","session_id":)" +
                       std::to_string(data["session_id"].asInt64()) + R"(,"handle_id":)" +
                       std::to_string(data["handle_id"].asInt64());
    if (!body.empty()) text += R"(,"body":)" + body;
    return text + "}";
  }
  // Keeps the order of sending, which the tests rely on when they index the result.
  std::vector<Json::Value> SentTo(uint64_t connection) {
    std::vector<Json::Value> out;
    for (const auto& s : sent_) {
      if (s.connection == connection) out.push_back(s.message);
    }
    return out;
  }
};

TEST_F(RoomdSignalCoreTest, LoginAnswersSetupedWithIdsAndTellsTheRoom) {
  Json::Value alice = Login(1);
  EXPECT_EQ(sent_[0].message["janus"].asString(), "setuped");
  EXPECT_EQ(sent_[0].message["transaction"].asString(), "t1");
  EXPECT_EQ(alice["ptype"].asString(), "publisher");
  EXPECT_TRUE(alice["room"].isIntegral() && alice["session_id"].isIntegral() && alice["handle_id"].isIntegral());
  EXPECT_TRUE(alice["publishers"].isArray() && alice["publishers"].empty());
  // The room was empty, so there is nobody to notify and no list of users to send.
  EXPECT_EQ(sent_.size(), 1u);

  Json::Value bob = Login(2);
  EXPECT_EQ(bob["room"], alice["room"]);
  EXPECT_NE(bob["session_id"], alice["session_id"]);
  auto toBob = SentTo(2);
  // The newcomer gets the setuped reply first and then an event listing who was there already;
  // those already there get only the "joined" event.
  ASSERT_EQ(toBob.size(), 2u);
  EXPECT_EQ(toBob[1]["janus"].asString(), "sessionevent");
  EXPECT_EQ(toBob[1]["userevent"]["users"][0]["id"].asInt64(), 1);
  auto toAlice = SentTo(1);
  ASSERT_EQ(toAlice.size(), 1u);
  EXPECT_EQ(toAlice[0]["janus"].asString(), "sessionevent");
  EXPECT_EQ(toAlice[0]["session_id"], alice["session_id"]);
  EXPECT_EQ(toAlice[0]["userevent"]["joined"].asInt64(), 2);
  EXPECT_EQ(toAlice[0]["userevent"]["display"].asString(), "u2");
  EXPECT_EQ(core_.roomMembers("app", "room-a"), (std::vector<int64_t>{1, 2}));

  // Another room of the same name under another application is another room.
  sent_.clear();
  // The user id 1 and the room name are both taken under "app", yet the setup succeeds and causes
  // no notice, because the application id is part of what identifies a room.
  core_.receive(3, R"({"janus":"setup","transaction":"x","body":{"plugin":"janus.plugin.videoroom",)"
                   R"("app_id":"other","room_name":"room-a","id":1,"ptype":"publisher"}})", now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_NE(sent_[0].message["data"]["room"], alice["room"]);
}

TEST_F(RoomdSignalCoreTest, LoginRefusalsCarryTheCodesTheClientMaps) {
  // The first login creates the room and sets its limit to 2 publishers; the second sends no
  // room_config and still falls under that limit, leaving the room full.
  Login(1, "small", R"(,"room_config":{"publishers":2})");
  Login(2, "small");
  // The room already holds 2 of 2 when these run, so code 451 for user 1 shows that a duplicate id
  // is reported ahead of a full room. The 450 cases lack app_id, give the id as a string, or name
  // another plugin.
  struct Case {
    std::string text;
    int64_t code;
  } cases[] = {
      {Setup(1, "small"), 451},  // the id is in the room already
      {Setup(3, "small"), 502},  // the room is full
      {R"({"janus":"setup","transaction":"t","body":{"plugin":"janus.plugin.videoroom","room_name":"r","id":4,)"
       R"("ptype":"publisher"}})", 450},
      {R"({"janus":"setup","transaction":"t","body":{"plugin":"janus.plugin.videoroom","app_id":"a","room_name":"r",)"
       R"("id":"4","ptype":"publisher"}})", 450},
      {R"({"janus":"setup","transaction":"t","body":{"plugin":"other","app_id":"a","room_name":"r","id":4,)"
       R"("ptype":"publisher"}})", 450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sent_.clear();
    core_.receive(9, c.text, now_);
    ASSERT_EQ(sent_.size(), 1u);
    const Json::Value& m = sent_[0].message;
    // These refusals come as a plugin event with the code inside plugindata, not as a top-level
    // "error" message.
    EXPECT_EQ(m["janus"].asString(), "event");
    EXPECT_FALSE(m["transaction"].asString().empty());
    EXPECT_EQ(m["plugindata"]["data"]["videoroom"].asString(), "event");
    EXPECT_EQ(m["plugindata"]["data"]["error_code"].asInt64(), c.code);
  }
  // Only the two logins count: a refused setup must not leave a session behind.
  EXPECT_EQ(core_.sessionCount(), 2u);
}

TEST_F(RoomdSignalCoreTest, KeepAliveLeaveDetachDestroy) {
  Json::Value alice = Login(1);
  Login(2);
  sent_.clear();
  core_.receive(1, Request(alice, "keepalive", "k1"), now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message["janus"].asString(), "ack");
  EXPECT_EQ(sent_[0].message["transaction"].asString(), "k1");
  EXPECT_EQ(sent_[0].message["session_id"], alice["session_id"]);

  sent_.clear();
  // Leaving gives up the place in the room but neither the handle nor the session, which is why
  // the detach and destroy further down still succeed with the same ids.
  core_.receive(1, Request(alice, "message", "l1", R"({"request":"leave"})"), now_);
  auto toAlice = SentTo(1);
  ASSERT_EQ(toAlice.size(), 1u);
  EXPECT_EQ(toAlice[0]["janus"].asString(), "success");
  EXPECT_EQ(toAlice[0]["plugindata"]["data"]["leaving"].asString(), "ok");
  auto toBob = SentTo(2);
  ASSERT_EQ(toBob.size(), 1u);
  EXPECT_EQ(toBob[0]["userevent"]["leaving"].asInt64(), 1);
  EXPECT_EQ(core_.roomMembers("app", "room-a"), (std::vector<int64_t>{2}));

  sent_.clear();
  core_.receive(1, Request(alice, "detach", "d1"), now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message["janus"].asString(), "success");
  EXPECT_EQ(sent_[0].message["transaction"].asString(), "d1");
  // The handle left is Bob's. Alice's is gone, so detaching it a second time has to fail while her
  // session still lives.
  EXPECT_EQ(core_.handleCount(), 1u);
  sent_.clear();
  core_.receive(1, Request(alice, "detach", "d2"), now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message["error"]["code"].asInt64(), RoomdSignalCore::kNoSuchPublisher);

  sent_.clear();
  core_.receive(1, Request(alice, "destroy", "x1"), now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message["janus"].asString(), "success");
  // Bob's session remains. Alice's ended only with destroy, and from then on even a keepalive with
  // her id is refused.
  EXPECT_EQ(core_.sessionCount(), 1u);
  sent_.clear();
  core_.receive(1, Request(alice, "keepalive", "k2"), now_);
  EXPECT_EQ(sent_[0].message["error"]["code"].asInt64(), RoomdSignalCore::kNoSuchSession);
}

TEST_F(RoomdSignalCoreTest, MalformedOrForeignRequestsGetAnErrorAndChangeNothing) {
  Json::Value alice = Login(1);
  std::string deep(200, '[');
  // Covers text that does not parse, JSON that is not an object, members that are missing or of
  // the wrong type, a session id far outside the 64-bit range, unknown verbs and requests, deep
  // nesting and a message above 300 KiB. Each one must give exactly one "error" reply with a
  // numeric code, not silence and not a plugin event.
  std::string cases[] = {
      "{bad",
      "",
      "[1,2]",
      "{}",
      "\"text\"",
      R"({"janus":5,"transaction":"t"})",
      R"({"janus":"keepalive"})",
      R"({"janus":"teleport","transaction":"t"})",
      R"({"janus":"keepalive","transaction":"t","session_id":"1"})",
      R"({"janus":"keepalive","transaction":"t","session_id":1e300})",
      R"({"janus":"setup","transaction":"t","body":[]})",
      R"({"janus":"setup","transaction":"t","body":{"ptype":"listener"}})",
      "{\"a\":" + deep,
      Request(alice, "message", "m", R"({"request":"fly"})"),
      Request(alice, "message", "m", R"("leave")"),
      std::string(300 * 1024, ' ') + "{}",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    sent_.clear();
    core_.receive(1, text, now_);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].message["janus"].asString(), "error");
    EXPECT_TRUE(sent_[0].message["error"]["code"].isIntegral());
  }
  // Alice's session answers on her connection only.
  sent_.clear();
  // The session id is valid but belongs to connection 1. Connection 7 gets the same code as for an
  // id that does not exist, and the session and room membership stay untouched.
  core_.receive(7, Request(alice, "destroy", "x"), now_);
  EXPECT_EQ(sent_[0].message["error"]["code"].asInt64(), RoomdSignalCore::kNoSuchSession);
  EXPECT_EQ(core_.sessionCount(), 1u);
  EXPECT_EQ(core_.roomMembers("app", "room-a"), (std::vector<int64_t>{1}));
}

TEST_F(RoomdSignalCoreTest, SessionsExpireWhenKeepAlivesStop) {
  Json::Value alice = Login(1);
  Json::Value bob = Login(2);
  Login(3);
  // Closing the connection does not end the session at once: user 3 stays in the room until the
  // tick below, which is when Alice hears of the leaving.
  core_.connectionClosed(3, now_);  // gone without a word
  now_ = 59000;
  core_.receive(1, Request(alice, "keepalive", "k"), now_);
  sent_.clear();
  // Bob and user 3 were last heard at 0, so 60000 ms have passed and they expire on exactly the
  // limit. Alice sent a keepalive at 59000 and is only 1000 ms old.
  now_ = 60000;
  core_.tick(now_);
  EXPECT_EQ(core_.sessionCount(), 1u);
  auto toBob = SentTo(2);
  ASSERT_FALSE(toBob.empty());
  EXPECT_EQ(toBob.back()["janus"].asString(), "timeout");
  EXPECT_EQ(toBob.back()["session_id"], bob["session_id"]);
  // User 3 expired as well, but there is no connection left to send the timeout to.
  EXPECT_TRUE(SentTo(3).empty());
  auto toAlice = SentTo(1);
  ASSERT_EQ(toAlice.size(), 2u);
  // Users 2 and 3 may expire in either order, so the test compares the sum of the ids, 2 + 3 = 5.
  EXPECT_EQ(toAlice[0]["userevent"]["leaving"].asInt64() + toAlice[1]["userevent"]["leaving"].asInt64(), 5);
  EXPECT_EQ(core_.roomMembers("app", "room-a"), (std::vector<int64_t>{1}));
  // Alice's limit is 59000 + 60000 = 119000. One millisecond earlier she must still be there, and
  // at 119000 she must be gone along with her handle and the room's member list.
  now_ = 118999;
  core_.tick(now_);
  EXPECT_EQ(core_.sessionCount(), 1u);
  now_ = 119000;
  core_.tick(now_);
  EXPECT_EQ(core_.sessionCount(), 0u);
  EXPECT_EQ(core_.handleCount(), 0u);
  EXPECT_TRUE(core_.roomMembers("app", "room-a").empty());
}

TEST_F(RoomdSignalCoreTest, ConfigureAnswersThroughTheMediaPlaneAndTellsTheRoom) {
  Json::Value alice = Login(1);
  Login(2);
  // The body, then the jsep beside it at the top level.
  const std::string configure =
      R"({"request":"configure","display":"Alice","streams":[{"mid":"0","description":"audio"}]},)"
      R"("jsep":{"key":"offer","sdp":"v=0 offer"})";
  sent_.clear();
  core_.receive(1, Request(alice, "message", "c1", configure), now_);
  auto toAlice = SentTo(1);
  // The ack comes first, and the event with the result and the SDP answer follows under the same
  // request.
  ASSERT_EQ(toAlice.size(), 2u);
  EXPECT_EQ(toAlice[0]["janus"].asString(), "ack");
  EXPECT_EQ(toAlice[1]["janus"].asString(), "event");
  EXPECT_EQ(toAlice[1]["plugindata"]["data"]["configured"].asString(), "ok");
  EXPECT_EQ(toAlice[1]["jsep"]["type"].asString(), "answer");
  // The client named the member "key", yet the media plane reads the offer from "type": the core
  // translates between the two before it passes the jsep on.
  EXPECT_EQ(media_->log.back(), "configure:offer:v=0 offer");
  auto toBob = SentTo(2);
  ASSERT_EQ(toBob.size(), 1u);
  EXPECT_EQ(toBob[0]["data"]["videoroom"].asString(), "publisherevent");
  EXPECT_EQ(toBob[0]["data"]["publishers"][0]["id"].asInt64(), 1);
  // The display name in the configure request replaces "u1" from the login.
  EXPECT_EQ(toBob[0]["data"]["publishers"][0]["display"].asString(), "Alice");
  EXPECT_EQ(toBob[0]["data"]["publishers"][0]["streams"][0]["mid"].asString(), "0");

  // A newcomer finds Alice in the setuped publisher list.
  Json::Value carol = Login(3);
  ASSERT_EQ(carol["publishers"].size(), 1u);
  EXPECT_EQ(carol["publishers"][0]["id"].asInt64(), 1);

  sent_.clear();
  core_.receive(1, Request(alice, "message", "u1", R"({"request":"unpublish"})"), now_);
  ASSERT_EQ(SentTo(1).size(), 1u);
  EXPECT_EQ(SentTo(1)[0]["plugindata"]["data"]["unpublished"].asString(), "ok");
  EXPECT_EQ(SentTo(2)[0]["data"]["unpublished"]["id"].asInt64(), 1);
  EXPECT_EQ(media_->log.back(), "unpublish");
  sent_.clear();
  // Alice is still in the room but no longer publishes, so a repeated unpublish is an error, not a
  // second "ok".
  core_.receive(1, Request(alice, "message", "u2", R"({"request":"unpublish"})"), now_);
  EXPECT_EQ(SentTo(1)[0]["error"]["code"].asInt64(), RoomdSignalCore::kNotPublishing);

  struct Case {
    std::string body;
    int64_t code;
  } refused[] = {
      {R"({"request":"configure"})", RoomdSignalCore::kPublisherParamsIncorrect},
      {R"({"request":"configure"},"jsep":{"key":"answer","sdp":"x"})", RoomdSignalCore::kPublisherParamsIncorrect},
      {R"({"request":"configure","streams":5},"jsep":{"key":"offer","sdp":"x"})",
       RoomdSignalCore::kPublisherParamsIncorrect},
      {R"({"request":"configure"},"jsep":{"type":"offer","sdp":"x"})", RoomdSignalCore::kInternal},
  };
  // The first three bodies are refused for their own content, whatever the media plane would say.
  // The fourth is well formed and spells the member "type", which is accepted too, so it reaches
  // the media plane; that returns no value and the code becomes kInternal. A failed configure
  // sends one error, with no ack before it.
  media_->accept = false;
  for (const auto& c : refused) {
    SCOPED_TRACE(c.body);
    sent_.clear();
    core_.receive(1, Request(alice, "message", "c", c.body), now_);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].message["error"]["code"].asInt64(), c.code);
  }
}

// An offer the media plane refuses (say, unbundled) is answered with an error of the request; video
// that is not taken is told in the answer's event, and the jsep stays a plain answer.
TEST_F(RoomdSignalCoreTest, ConfigureTellsAPublisherWhatTheMediaPlaneRefused) {
  Json::Value alice = Login(1);
  const std::string configure =
      R"({"request":"configure","streams":[{"mid":"0","description":"audio"}]},"jsep":{"key":"offer","sdp":"v=0"})";
  // Unlike a missing value, which ends as a top-level kInternal error, a refusal with a reason
  // comes back as a plugin event that carries the reason text to the publisher.
  media_->refusal = "offer without a BUNDLE group";
  sent_.clear();
  core_.receive(1, Request(alice, "message", "c1", configure), now_);
  ASSERT_EQ(SentTo(1).size(), 1u);
  const Json::Value error = SentTo(1)[0]["plugindata"]["data"];
  EXPECT_EQ(error["error_code"].asInt64(), RoomdSignalCore::kPublisherParamsIncorrect);
  EXPECT_EQ(error["error"].asString(), "offer without a BUNDLE group");
  EXPECT_FALSE(SentTo(1)[0].isMember("jsep"));

  media_->refusal.clear();
  // The fake puts "video_refused" inside the answer it returns; the core has to move it into the
  // event's data and take it out of the jsep.
  media_->videoRefused = "1: VP8";
  sent_.clear();
  core_.receive(1, Request(alice, "message", "c2", configure), now_);
  auto toAlice = SentTo(1);
  ASSERT_EQ(toAlice.size(), 2u);
  EXPECT_EQ(toAlice[1]["plugindata"]["data"]["configured"].asString(), "ok");
  EXPECT_EQ(toAlice[1]["plugindata"]["data"]["video_refused"][0].asString(), "1: VP8");
  EXPECT_FALSE(toAlice[1]["jsep"].isMember("video_refused"));
}

}  // namespace

namespace {

// Two media sections: audio with mid 0 and video with mid 1. The subscriber tests depend on this
// order and on these mids.
const char* kAvOffer = "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n";

}  // namespace

TEST_F(RoomdSignalCoreTest, SubscriberSetupSubscribeUnsubscribeAndStart) {
  Json::Value alice = Login(1);
  Json::Value configure;
  configure["request"] = "configure";
  // Only mid 1 is described here. Bob still sees two streams below, so the list comes from the
  // sections of the SDP, and descriptions are attached to it by mid.
  configure["streams"][0]["mid"] = "1";
  configure["streams"][0]["description"] = "video_screen";
  Json::Value message;
  message["janus"] = "message";
  message["transaction"] = "c";
  message["session_id"] = alice["session_id"];
  message["handle_id"] = alice["handle_id"];
  message["body"] = configure;
  message["jsep"]["type"] = "offer";
  message["jsep"]["sdp"] = kAvOffer;
  core_.receive(1, Json::FastWriter().write(message), now_);
  Json::Value bob = Login(2);
  ASSERT_EQ(bob["publishers"][0]["streams"].size(), 2u);
  EXPECT_EQ(bob["publishers"][0]["streams"][0]["type"].asString(), "audio");
  EXPECT_EQ(bob["publishers"][0]["streams"][1]["description"].asString(), "video_screen");

  // A subscriber names the room by the numeric id from the login reply, where a publisher gives
  // app_id and room_name. The feeds text is pasted in raw so that malformed values can be tried
  // too.
  auto subscriberSetup = [&](const std::string& feeds) {
    return R"({"janus":"setup","transaction":"s","body":{"plugin":"janus.plugin.videoroom","room":)" +
           std::to_string(bob["room"].asInt64()) + R"(,"id":2,"ptype":"subscriber","feeds":)" + feeds + "}}";
  };
  sent_.clear();
  core_.receive(2, subscriberSetup(R"([{"id":1,"mids":["1"]}])"), now_);
  ASSERT_EQ(sent_.size(), 1u);
  const Json::Value setuped = sent_[0].message;
  EXPECT_EQ(setuped["janus"].asString(), "setuped");
  EXPECT_EQ(setuped["data"]["ptype"].asString(), "subscriber");
  EXPECT_EQ(setuped["data"]["session_id"], bob["session_id"]);  // joins Bob's session
  EXPECT_EQ(setuped["jsep"]["type"].asString(), "offer");
  ASSERT_EQ(setuped["data"]["streams"].size(), 1u);
  const Json::Value& stream = setuped["data"]["streams"][0];
  EXPECT_EQ(stream["feed_id"].asInt64(), 1);
  EXPECT_EQ(stream["feed_mid"].asString(), "1");
  // feed_mid is the publisher's mid, while mid counts the sections of the subscriber's own
  // connection from 0. The publisher's video with mid 1 is therefore mid 0 here.
  EXPECT_EQ(stream["mid"].asString(), "0");
  EXPECT_EQ(stream["type"].asString(), "video");
  EXPECT_EQ(stream["feed_stream_description"].asString(), "video_screen");
  EXPECT_EQ(stream["feed_display"].asString(), "u1");
  EXPECT_EQ(core_.subscriberCount(), 1u);

  // Bob's session id with the subscriber's handle id, so Request() addresses the subscriber handle
  // and not his publisher handle.
  Json::Value sub = bob;
  sub["handle_id"] = setuped["data"]["handle_id"];
  // Returns the error code from either reply form, 0 when the single reply carries no code, since
  // a missing JSON member reads as 0, and -1 when there is not exactly one reply.
  auto pluginCode = [&](const std::string& text) -> int64_t {
    sent_.clear();
    core_.receive(2, text, now_);
    if (sent_.size() != 1) return -1;
    const Json::Value& m = sent_[0].message;
    if (m["janus"] == "error") return m["error"]["code"].asInt64();
    return m["plugindata"]["data"]["error_code"].asInt64();
  };
  // At this point the handle holds only mid 1 of feed 1. Asking for it again gives 470, dropping
  // mid 0, which it does not hold, gives 459, and an unsubscribe without a feed id gives 458.
  // Feeds that are not an array, and a start without an SDP answer, give 429.
  struct Case {
    std::string text;
    int64_t code;
  } cases[] = {
      {subscriberSetup(R"([{"id":7}])"), 457},  // nobody publishes as 7
      {subscriberSetup(R"({"id":1})"), 429},
      {Request(sub, "message", "a", R"({"request":"subscribe","feeds":"x"})"), 429},
      {Request(sub, "message", "b", R"({"request":"subscribe","feeds":[{"id":1,"mids":["1"]}]})"), 470},
      {Request(sub, "message", "c", R"({"request":"subscribe","feeds":[{"id":9}]})"), 457},
      {Request(sub, "message", "d", R"({"request":"unsubscribe","feeds":[{"id":1,"mids":["0"]}]})"), 459},
      {Request(sub, "message", "e", R"({"request":"unsubscribe","feeds":[{"mids":["0"]}]})"), 458},
      {Request(sub, "message", "f", R"({"request":"start"})"), 429},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pluginCode(c.text), c.code);
  }

  // Widening adds the audio under the next mid; narrowing closes the video and keeps its mid used.
  sent_.clear();
  // Naming the feed without mids asks for all its streams. The video is already held, yet this is
  // not the 470 case: only the missing audio is added. That it gets mid 1 shows the refused
  // requests above used up no mid.
  core_.receive(2, Request(sub, "message", "g", R"({"request":"subscribe","feeds":[{"id":1}]})"), now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message["plugindata"]["data"]["subscribed"].asString(), "ok");
  ASSERT_EQ(sent_[0].message["plugindata"]["data"]["streams"].size(), 2u);
  EXPECT_EQ(sent_[0].message["plugindata"]["data"]["streams"][1]["mid"].asString(), "1");
  EXPECT_EQ(sent_[0].message["plugindata"]["data"]["streams"][1]["feed_mid"].asString(), "0");
  sent_.clear();
  // The mids in an unsubscribe are the publisher's: "1" is the video, which sits at mid 0 on the
  // subscriber's side. The reply lists only what is left, while the offer keeps the closed
  // section.
  core_.receive(2, Request(sub, "message", "h", R"({"request":"unsubscribe","feeds":[{"id":1,"mids":["1"]}]})"), now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].message["plugindata"]["data"]["unsubscribed"].asString(), "ok");
  EXPECT_EQ(sent_[0].message["plugindata"]["data"]["streams"].size(), 1u);
  EXPECT_EQ(media_->log.back(), "offer:2:1");

  // Subscribe and unsubscribe cycles cannot grow the connection's offer without end.
  int64_t code = 0;
  // Closed sections are not given out again, so each round makes the offer longer until a
  // subscribe is refused. The bound of 200 rounds ends the loop even if no limit applies, and the
  // check after it then fails.
  for (int i = 0; i < 200 && code == 0; ++i) {
    code = pluginCode(Request(sub, "message", "w", R"({"request":"subscribe","feeds":[{"id":1}]})"));
    if (code == 0) pluginCode(Request(sub, "message", "n", R"({"request":"unsubscribe","feeds":[{"id":1}]})"));
  }
  EXPECT_EQ(code, 429);

  // "start": an ack, then the event the client flushes on.
  sent_.clear();
  // Carries the SDP answer beside the body; without it the same request was refused with 429
  // above.
  core_.receive(2, R"({"janus":"message","transaction":"st","session_id":)" + std::to_string(sub["session_id"].asInt64()) +
                   R"(,"handle_id":)" + std::to_string(sub["handle_id"].asInt64()) +
                   R"(,"body":{"request":"start"},"jsep":{"type":"answer","sdp":"v=0 ans"}})", now_);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].message["janus"].asString(), "ack");
  EXPECT_EQ(sent_[1].message["plugindata"]["data"]["started"].asString(), "ok");
  EXPECT_EQ(media_->log.back(), "answer:v=0 ans");

  // Media events reach the handle's client with its sender.
  sent_.clear();
  // The media side knows only the handle id; the core finds the connection from it and names the
  // handle as "sender".
  core_.mediaWebrtcUp(sub["handle_id"].asInt64(), "127.0.0.1");
  core_.mediaHangup(sub["handle_id"].asInt64(), "DTLS alert");
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].message["janus"].asString(), "webrtcup");
  EXPECT_EQ(sent_[0].message["sender"], sub["handle_id"]);
  EXPECT_EQ(sent_[1].message["reason"].asString(), "DTLS alert");

  // The subscriber handle goes with its session, and the room with its last handle.
  core_.tick(now_ + 60000);
  // now_ is still 0 in this test, so the tick falls exactly on the 60000 ms limit and both
  // sessions expire together, taking Bob's publisher and subscriber handles with them.
  EXPECT_EQ(core_.subscriberCount(), 0u);
  EXPECT_EQ(core_.handleCount(), 0u);
  EXPECT_EQ(core_.roomCount(), 0u);
}

namespace {

// Every subscriber handle holds a socket and a DTLS identity until its session ends: one session and
// one connection may hold only so many, and a setup past the limit is answered with an error.
TEST_F(RoomdSignalCoreTest, SubscriberSetupsPastTheHandleLimitsAreAnsweredWithAnError) {
  Json::Value alice = Login(1);
  Json::Value message;
  message["janus"] = "message";
  message["transaction"] = "c";
  message["session_id"] = alice["session_id"];
  message["handle_id"] = alice["handle_id"];
  message["body"]["request"] = "configure";
  message["jsep"]["type"] = "offer";
  message["jsep"]["sdp"] = kAvOffer;
  core_.receive(1, Json::FastWriter().write(message), now_);
  Json::Value bob = Login(2);
  const std::string room = std::to_string(bob["room"].asInt64());
  // Users 2 (Bob, with his session) and 3 (a connection of its own sessions).
  auto setup = [&](uint64_t connection, int64_t user) {
    // Exactly one message is expected for each setup, so a subscriber's arrival is not announced
    // to the publishers in the room.
    sent_.clear();
    core_.receive(connection,
                  R"({"janus":"setup","transaction":"s","body":{"plugin":"janus.plugin.videoroom","room":)" + room +
                      R"(,"id":)" + std::to_string(user) + R"(,"ptype":"subscriber","feeds":[{"id":1}]}})",
                  now_);
    EXPECT_EQ(sent_.size(), 1u);
    return sent_.empty() ? Json::Value() : sent_[0].message;
  };
  // Default limits equal those of core_ only because the fixture's Config() changes nothing but
  // the timeout; if it ever sets a handle limit, take the values from there. The loop starts at 1
  // since Bob's publisher handle already counts: with a limit of 4, three subscribers would fit
  // and the next be refused.
  RoomdSignalCore::Config limits;
  // Bob's session: his publisher handle and subscribers up to the session limit.
  for (size_t i = 1; i < limits.maxHandlesPerSession; ++i) {
    EXPECT_EQ(setup(2, 2)["janus"].asString(), "setuped") << i;
  }
  Json::Value refused = setup(2, 2);
  EXPECT_EQ(refused["plugindata"]["data"]["error_code"].asInt64(), RoomdSignalCore::kTooManyHandles);
  EXPECT_EQ(refused["transaction"].asString(), "s");
  // A connection of sessions made by subscriber setups alone: up to the connection limit.
  int64_t firstSession = 0;
  // User 3 never logged in as a publisher, so no handle is taken beforehand and the count starts
  // at 0. The first session id is kept to free its handles later.
  for (size_t i = 0; i < limits.maxHandlesPerConnection; ++i) {
    Json::Value answer = setup(3, 3);
    EXPECT_EQ(answer["janus"].asString(), "setuped") << i;
    if (i == 0) firstSession = answer["session_id"].asInt64();
  }
  refused = setup(3, 3);
  EXPECT_EQ(refused["plugindata"]["data"]["error_code"].asInt64(), RoomdSignalCore::kTooManyHandles);
  // Other connections are not held back, and freed handles make room again.
  EXPECT_EQ(setup(4, 4)["janus"].asString(), "setuped");
  // Connection 3 is at its limit here. Destroying one of its sessions needs no handle id and
  // releases what that session held, so one more setup fits.
  core_.receive(3, R"({"janus":"destroy","transaction":"d","session_id":)" + std::to_string(firstSession) + "}",
                now_);
  EXPECT_EQ(setup(3, 3)["janus"].asString(), "setuped");
}

}  // namespace
