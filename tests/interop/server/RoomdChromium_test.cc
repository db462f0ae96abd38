// Headless Chromium pages speaking the video-room dialect to roomd: one publishes its fake camera
// and microphone, another subscribes through the forwarding unit and decodes.

#include <gtest/gtest.h>

#include <memory>

#include "server/bot/RoomdBot.h"
#include "server/media/RoomdSfu.h"
#include "server/net/RoomdServer.h"
#include "support/chromium_peer.h"
#include "support/netns.h"

namespace {

using test_support::ScriptedPeer;

// Every test gets its own forwarding unit and server. The pages are locals of the test body, so
// their processes end before the server they talk to is destroyed.
class RoomdChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no test meets a server that was
    // not started.
    if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs a loopback-only network namespace";
    sfu_ = std::make_shared<RoomdSfu>(RoomdSfu::Options{});
    server_ = std::make_unique<RoomdServer>(RoomdServer::Options{}, sfu_);
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
  }

  // Starts one page process and sends it its settings as a single JSON command. The port comes
  // from the running server, so SetUp must have started it. feed lists the user ids to subscribe
  // to, separated by commas, as in "9999,1"; a publisher leaves it empty.
  std::unique_ptr<ScriptedPeer> Page(const std::string& role, int user, const std::string& feed = "") {
    auto page = std::make_unique<ScriptedPeer>(MRTC_SOURCE_DIR "/tests/interop/server/room_page.py");
    Json::Value args;
    args["port"] = server_->port();
    args["role"] = role;
    args["user"] = user;
    args["room"] = "chromium-room";
    args["feed"] = feed;
    page->Send(args);
    return page;
  }

  // Returns the first reported value strictly greater than `above`, or -1 on a time-out, which
  // fails the callers' greater-than checks. Stats events read earlier are searched too, and a
  // missing key counts as 0.
  static int64_t Frames(ScriptedPeer& page, const char* key, int64_t above, int seconds) {
    auto e = page.WaitFor(
        [&](const Json::Value& v) { return v["event"] == "stats" && v[key].asInt64() > above; }, seconds);
    return e ? (*e)[key].asInt64() : -1;
  }

  std::shared_ptr<RoomdSfu> sfu_;
  std::unique_ptr<RoomdServer> server_;
};

TEST_F(RoomdChromiumTest, ChromiumPublisherIsDecodedByAChromiumSubscriber) {
  auto publisher = Page("publish", 1);
  // The subscriber names this user as its feed, so the publisher must be in the room before that
  // page starts.
  ASSERT_TRUE(publisher->WaitEvent("published", 40)) << publisher->Transcript();
  ASSERT_GT(Frames(*publisher, "framesEncoded", 0, 20), 0) << publisher->Transcript();
  EXPECT_TRUE(publisher->WaitEvent("webrtcup", 10)) << publisher->Transcript();
  EXPECT_TRUE(publisher->WaitFor([](const Json::Value& e) {
    return e["event"] == "media" && e["type"] == "video" && e["receiving"] == true;
  }, 10)) << publisher->Transcript();

  auto subscriber = Page("subscribe", 2, "1");
  auto subscribed = subscriber->WaitEvent("subscribed", 40);
  ASSERT_TRUE(subscribed) << subscriber->Transcript();
  EXPECT_EQ((*subscribed)["started"].asString(), "ok");
  // The offer names each stream's SSRC under the cname the client binds by.
  EXPECT_NE((*subscribed)["offer"].asString().find("cname:janusvideo"), std::string::npos);
  EXPECT_NE((*subscribed)["offer"].asString().find("H264/90000"), std::string::npos);
  EXPECT_EQ((*subscribed)["streams"].size(), 3u);  // audio, video, data

  int64_t first = Frames(*subscriber, "framesDecoded", 0, 30);
  ASSERT_GT(first, 0) << subscriber->Transcript();
  // Asks for progress, not just a first frame: if first is 3, a report above 13 is needed. A
  // stalled decoder gives -1, which is not greater than first.
  EXPECT_GT(Frames(*subscriber, "framesDecoded", first + 10, 20), first) << subscriber->Transcript();
  EXPECT_GT(Frames(*subscriber, "audioPackets", 20, 20), 20) << subscriber->Transcript();
  EXPECT_TRUE(publisher->WaitFor([](const Json::Value& v) { return v["videoReported"].asBool(); }, 10))
      << publisher->Transcript();
  // The data channels the client opens on both connections come up on roomd's SCTP.
  EXPECT_TRUE(publisher->WaitEvent("channel_open", 10)) << publisher->Transcript();
  EXPECT_TRUE(subscriber->WaitEvent("channel_open", 10)) << subscriber->Transcript();
  auto c = sfu_->counters();
  EXPECT_GT(c.rtpOut, 0u);
  EXPECT_GT(c.rtcpToSubscribers, 0u);  // sender reports, for lip sync
}

// One subscriber connection carries the bot and a Chromium publisher, both decoded.
TEST_F(RoomdChromiumTest, ChromiumSubscriberDecodesTheBotAndAChromiumPublisherTogether) {
  auto publisher = Page("publish", 1);
  ASSERT_TRUE(publisher->WaitEvent("published", 40)) << publisher->Transcript();
  RoomdBot bot;
  // Made an array explicitly, so that it is one even before the first append.
  Json::Value streams(Json::arrayValue);
  for (const auto& t : bot.tracks()) {
    Json::Value s;
    s["mid"] = t.mid;
    s["type"] = t.kind;
    s["description"] = t.kind;
    streams.append(s);
  }
  int64_t handle = 0;
  // handle is captured by reference and read right after the call, which relies on runSync
  // finishing the lambda before it returns.
  server_->runSync([&](RoomdSignalCore& core) {
    handle = core.addInternalPublisher("app-1", "chromium-room", 9999, "roomd-bot", streams);
  });
  // handle starts as 0, so 0 here means that no publisher was added.
  ASSERT_NE(handle, 0);
  // The tracks are registered under the handle before the bot starts, because its packets are
  // injected under that same handle.
  sfu_->addInternalPublisher(handle, bot.tracks());
  std::string error;
  // The first callback feeds RTP and the last one RTCP into the forwarding unit. Both copy the
  // handle and take over the packet's buffer.
  ASSERT_TRUE(bot.start([this, handle](std::vector<uint8_t> p) { sfu_->injectRtp(handle, std::move(p)); }, &error,
                        [this, handle](std::vector<uint8_t> p) { sfu_->injectRtcp(handle, std::move(p)); }))
      << error;

  // One connection asks for two feeds: 9999 is the id the bot was added with above, and 1 is the
  // Chromium page.
  auto subscriber = Page("subscribe", 3, "9999,1");
  auto subscribed = subscriber->WaitEvent("subscribed", 40);
  ASSERT_TRUE(subscribed) << subscriber->Transcript();
  int64_t first = Frames(*subscriber, "framesDecoded", 0, 30);
  ASSERT_GT(first, 0) << subscriber->Transcript();
  EXPECT_GT(Frames(*subscriber, "framesDecoded", first + 10, 20), first) << subscriber->Transcript();
  EXPECT_GT(Frames(*subscriber, "audioPackets", 20, 20), 20) << subscriber->Transcript();
  // framesDecoded alone could grow from one feed, so this also requires both videos to be decoding
  // in the same report.
  EXPECT_TRUE(subscriber->WaitFor([](const Json::Value& v) { return v["videoDecoding"].asInt() == 2; }, 20))
      << subscriber->Transcript();
  EXPECT_GT(sfu_->counters().rtcpToSubscribers, 0u);  // the bot's sender reports, for lip sync
  // The bot's callbacks use sfu_ through `this`, so it is stopped while the fixture is still
  // intact.
  bot.stop();
}

}  // namespace
