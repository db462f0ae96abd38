// A room facade against roomd in the same process, where the test reads roomd's room list: a second
// login over a live one and a destroyed facade leave no ghost user, and the next login succeeds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "server/media/RoomdSfu.h"
#include "server/net/RoomdServer.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

class Events : public MirelRtcRoomDelegate {
 public:
  std::vector<std::string> events;
  void onLoginSuccess(int64_t, int64_t uid, int32_t) override { events.push_back("login " + std::to_string(uid)); }
  void onError(int64_t code, const std::string& msg, const Json::Value&) override {
    events.push_back("error " + std::to_string(code) + " " + msg);
  }
  void onConnectionStateChanged(int64_t state, int64_t reason) override {
    events.push_back("connection " + std::to_string(state) + " " + std::to_string(reason));
  }
  int count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

class MirelRtcRoomApiRoomdMembership : public ::testing::Test {
 protected:
  void SetUp() override {
    sfu_ = std::make_shared<RoomdSfu>(RoomdSfu::Options{});
    RoomdServer::Options options;
    options.core.sessionTimeoutMs = 60000;  // far beyond the test: only a leave removes a member
    server_ = std::make_unique<RoomdServer>(options, sfu_);
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
  }
  void TearDown() override {
    RunLoop::runUntil([] { return false; }, 200ms);
    server_.reset();
    sfu_.reset();
  }

  std::shared_ptr<MirelRtcRoomApi> Facade(const std::shared_ptr<Events>& events) {
    auto api = MirelRtcRoomApi::initSDKWithAppID("app-members", std::string("members-token"), events);
    auto settings = std::make_shared<RtcParameterSettings>();
    settings->isAutoPublish = false;  // membership only
    api->setParamSettings(settings, 1);
    api->enableStatsToServer(false, "online");
    api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(server_->port()) + "/janus");
    return api;
  }

  std::vector<int64_t> Members() {
    std::vector<int64_t> members;
    server_->runSync([&](RoomdSignalCore& core) { members = core.roomMembers("app-members", "members-room"); });
    return members;
  }
  bool MembersBecome(const std::vector<int64_t>& want) {
    return RunLoop::runUntil([&] { return Members() == want; }, 10s);
  }

  std::shared_ptr<RoomdSfu> sfu_;
  std::unique_ptr<RoomdServer> server_;
};

TEST_F(MirelRtcRoomApiRoomdMembership, ASecondLoginAndADestroyedFacadeLeaveNoGhostAndTheNextLoginSucceeds) {
  auto events = std::make_shared<Events>();
  auto api = Facade(events);
  ASSERT_TRUE(api->loginRtcRoomWithRoomName("members-room", 3001, "first"));
  ASSERT_TRUE(RunLoop::runUntil([&] { return events->count("login 3001") == 1; }, 20s));
  ASSERT_TRUE(MembersBecome({3001}));

  // The same user again, not compulsive: the first session leaves before the second logs in.
  ASSERT_TRUE(api->loginRtcRoomWithRoomName("members-room", 3001, "again"));
  ASSERT_TRUE(RunLoop::runUntil([&] { return events->count("login 3001") == 2; }, 20s))
      << testing::PrintToString(events->events);
  EXPECT_TRUE(MembersBecome({3001}));

  // Another user over a live login: the first one is gone from the room.
  ASSERT_TRUE(api->loginRtcRoomWithRoomName("members-room", 3002, "other"));
  ASSERT_TRUE(RunLoop::runUntil([&] { return events->count("login 3002") == 1; }, 20s))
      << testing::PrintToString(events->events);
  EXPECT_TRUE(MembersBecome({3002})) << testing::PrintToString(Members());

  // The facade goes while logged in: its user leaves at once.
  api.reset();
  EXPECT_TRUE(MembersBecome({})) << testing::PrintToString(Members());
  EXPECT_EQ(events->count("error"), 0) << testing::PrintToString(events->events);
  EXPECT_EQ(events->count("connection 4"), 0) << testing::PrintToString(events->events);

  // A new facade logs the same user in without being refused.
  auto next = std::make_shared<Events>();
  auto again = Facade(next);
  ASSERT_TRUE(again->loginRtcRoomWithRoomName("members-room", 3002, "next"));
  ASSERT_TRUE(RunLoop::runUntil([&] { return next->count("login 3002") == 1; }, 20s))
      << testing::PrintToString(next->events);
  EXPECT_TRUE(MembersBecome({3002}));
  EXPECT_EQ(next->count("error"), 0) << testing::PrintToString(next->events);
  again->logoutRtcRoom();
  EXPECT_TRUE(MembersBecome({}));
}

}  // namespace
