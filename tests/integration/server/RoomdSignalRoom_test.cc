// The SDK's signal channel in a room on roomd with its forwarding unit: publishing, automatic
// subscription, a second publisher, a publisher leaving, and the room commands.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "server/media/RoomdSfu.h"
#include "server/net/RoomdServer.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The answer a receiving client gives to roomd's offer: every section taken, receive only.
std::string AnswerFor(const std::string& offer) {
  std::stringstream in(offer);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "a=ice-lite" || line.rfind("a=ssrc", 0) == 0 || line.rfind("a=candidate", 0) == 0 ||
        line == "a=end-of-candidates" || line.rfind("a=msid:", 0) == 0)
      continue;
    if (line == "a=sendonly") line = "a=recvonly";
    if (line == "a=setup:actpass") line = "a=setup:active";
    out += line + "\r\n";
  }
  return out;
}

// Records like the signalling tests and answers every offer the way the session does.
class AnsweringRecorder : public signal_test::Recorder {
 public:
  std::weak_ptr<RtcSignalChannelMS> channel;
  std::vector<Json::Value> offers;

  void subscriberHandleRemoteJsep(std::optional<int64_t> h, const Json::Value& jsep, const StreamInfos& s) override {
    Recorder::subscriberHandleRemoteJsep(h, jsep, s);
    answer(h, jsep, true);
  }
  void unsubscriberHandleRemoteJsep(std::optional<int64_t> h, const Json::Value& jsep, const StreamInfos& s) override {
    Recorder::unsubscriberHandleRemoteJsep(h, jsep, s);
    answer(h, jsep, false);
  }

 private:
  void answer(std::optional<int64_t> h, const Json::Value& jsep, bool subscribed) {
    std::string sdp = AnswerFor(jsep["sdp"].asString());
    {
      std::lock_guard<std::mutex> lock(offersMutex_);
      offers.push_back(jsep);
    }
    std::weak_ptr<RtcSignalChannelMS> weak = channel;
    platform::dispatch::DispatchQueue::Main()->Async([weak, h, sdp, subscribed] {
      auto c = weak.lock();
      if (!c) return;
      if (subscribed) {
        c->getUserIDSubscribed();
      } else {
        c->getUserIDUnSubscribed();
      }
      c->subscriberCreateAnswer(h, sdp, false);
    });
  }
  std::mutex offersMutex_;
};

struct Client {
  std::shared_ptr<RtcRoomClientData> data;
  std::shared_ptr<AnsweringRecorder> recorder = std::make_shared<AnsweringRecorder>();
  std::shared_ptr<RtcSignalChannelMS> channel;
  std::optional<int64_t> handle() const { return channel->getHandleIDByUserID(data->userId); }
};

class RoomdSignalRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sfu_ = std::make_shared<RoomdSfu>(RoomdSfu::Options{});
    server_ = std::make_unique<RoomdServer>(RoomdServer::Options{}, sfu_);
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
  }
  void TearDown() override {
    for (auto& client : clients_) {
      client->channel->setDelegate({});
      client->channel->disConnect();
    }
    RunLoop::runPending();
    clients_.clear();
    RunLoop::runPending();
    server_.reset();
    sfu_.reset();
  }

  Client& Connect(int64_t userId) {
    auto client = std::make_unique<Client>();
    client->data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("roomd-token"));
    client->data->updateUserId(userId, "user" + std::to_string(userId), "room-b");
    auto settings = std::make_shared<RTCSettingContext>();
    settings->loadDefault();
    settings->setIsAutoSubscribe(true);
    settings->setHasRemoteAudio(true);
    settings->setHasRemoteVideo(true);
    client->channel = RtcSignalChannelMS::create();
    client->recorder->channel = client->channel;
    client->channel->setupWithURL(*RtcServerUrl::Parse("ws://127.0.0.1:" + std::to_string(server_->port()) + "/"),
                                  client->recorder, client->data, settings);
    client->channel->setupSignaleChannel();
    clients_.push_back(std::move(client));
    Client& c = *clients_.back();
    EXPECT_TRUE(Until([&] { return c.channel->getSessionID() && c.handle(); }));
    return c;
  }

  void Publish(Client& c) {
    auto set = std::make_shared<RtcSubscribingStreamInfoMS>();
    for (const char* mid : {"0", "1"}) {
      auto info = std::make_shared<MidInfo>();
      info->feedMid = mid;
      info->desc = std::string(mid) == "0" ? "audio" : "video";
      set->midInfoList.push_back(info);
    }
    c.channel->publisherCreateOffer(c.handle(), set, kOffer);
    ASSERT_TRUE(Until([&] { return c.recorder->has("pubjsep:" + std::to_string(*c.handle()) + ":answer"); }));
  }

  static bool Saw(const Client& c, const std::string& prefix, const std::string& suffix) {
    for (const auto& e : c.recorder->events()) {
      if (e.rfind(prefix, 0) == 0 && e.size() >= prefix.size() + suffix.size() &&
          e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    }
    return false;
  }
  static bool NoErrors(const Client& c) {
    for (const auto& e : c.recorder->events()) {
      if (e.rfind("error", 0) == 0) return false;
    }
    return true;
  }
  bool Until(const std::function<bool()>& predicate) { return RunLoop::runUntil(predicate, 10s); }
  size_t Subscribers() {
    size_t n = 0;
    server_->runSync([&](RoomdSignalCore& core) { n = core.subscriberCount(); });
    return n;
  }

  const std::string kOffer = ReadFile(MRTC_FIXTURES_DIR "/sdp/chromium_offer_av_data.sdp");
  std::shared_ptr<RoomdSfu> sfu_;
  std::unique_ptr<RoomdServer> server_;
  std::vector<std::unique_ptr<Client>> clients_;
};

TEST_F(RoomdSignalRoomTest, PublishSubscribeAndLeave) {
  Client& alice = Connect(2001);
  Publish(alice);

  // Bob finds Alice in his login answer and subscribes to her three streams (audio, video, data).
  Client& bob = Connect(2002);
  ASSERT_TRUE(Until([&] { return Saw(bob, "subjsep:", ":3"); })) << ::testing::PrintToString(bob.recorder->events());
  ASSERT_TRUE(Until([&] { return !bob.channel->isSubscribing(); }));
  EXPECT_EQ(bob.recorder->count("userjoined:2001:user2001:nil"), 1u);
  EXPECT_EQ(bob.channel->getUserIDByMidID("0"), 2001);
  EXPECT_EQ(bob.channel->getUserIDByMidID("1"), 2001);
  EXPECT_EQ(bob.channel->getStreamDescByMidID("1"), "video");
  // The SSRCs bound from roomd's offer are the ones it forwards with.
  std::string videoSsrc = bob.channel->getStreamSsrcByMidID("1").value_or("");
  ASSERT_FALSE(videoSsrc.empty());
  EXPECT_EQ(bob.channel->getUserIDBySSRC(videoSsrc), 2001);
  EXPECT_NE(videoSsrc, "1399010759");  // mapped, not Alice's own

  // Carol publishes later: Bob widens his subscription and gets a new offer for her.
  Client& carol = Connect(2003);
  Publish(carol);
  ASSERT_TRUE(Until([&] { return bob.channel->getUserIDByMidID("4") == 2003 && !bob.channel->isSubscribing(); }));
  EXPECT_EQ(bob.channel->getUserIDByMidID("3"), 2003);
  EXPECT_EQ(bob.recorder->count("subscribestart"), 2u);

  // Alice leaves: Bob unsubscribes her streams, gets the narrowed offer, and answers it.
  alice.channel->leaveRoom();
  ASSERT_TRUE(Until([&] { return Saw(bob, "unsubjsep:", ":3"); }));
  ASSERT_TRUE(Until([&] { return !bob.channel->isUnSubscribing(); }));
  EXPECT_FALSE(bob.channel->getUserWithID(2001));
  EXPECT_EQ(bob.channel->getUserIDByMidID("4"), 2003);
  EXPECT_TRUE(Saw(bob, "leaving:", ":2001"));
  // Alice's subscriber handle goes with her session.
  EXPECT_EQ(Subscribers(), 3u);
  alice.channel->destroySignalingChannel();
  ASSERT_TRUE(Until([&] { return Subscribers() == 2; }));
  EXPECT_TRUE(NoErrors(alice));
  EXPECT_TRUE(NoErrors(bob));
  EXPECT_TRUE(NoErrors(carol));
}

}  // namespace
