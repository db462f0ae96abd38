// Two sessions in one room of the real roomd (plain WebSocket on loopback).

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "support/child_process.h"
#include "unit/sdk/session/FakeClientDelegate.h"

using namespace session_test;
using platform::dispatch::RunLoop;

namespace {

struct Member {
  std::shared_ptr<FakeClientDelegate> delegate = std::make_shared<FakeClientDelegate>();
  std::shared_ptr<RTCClient> client;
};

class RTCClientRoomdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string binary = MRTC_BINARY_DIR "/server/roomd";
    if (!std::filesystem::exists(binary)) GTEST_SKIP() << "roomd not built";
    server_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{binary, "--port", "0"});
    auto port = server_->WaitFor("PORT ");
    ASSERT_TRUE(port);
    port_ = std::stoi(*port);
    members_.reserve(4);  // members are referred to by reference
  }
  void TearDown() override {
    for (auto& m : members_) {
      if (m.client) m.client->releaseClient();
    }
    RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(50));
    members_.clear();
    if (server_) server_->Kill();
  }

  Member& Join(int64_t userId) {
    auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("roomd-token"));
    data->updateUserId(userId, "user" + std::to_string(userId), "room-a");
    data->setSignalUrl("ws://127.0.0.1:" + std::to_string(port_) + "/janus");
    auto settings = std::make_shared<RTCSettingContext>();
    settings->loadDefault();
    settings->setIsAutoPublish(false);
    Member m;
    m.client = RTCClient::initWithParams(pub_, sub_, settings, data, m.delegate);
    m.client->roomModel()->setReportSink([](const Json::Value&, int) {});
    m.client->connectToRoom(false);
    m.client->createPeerConnectionFactory();
    members_.push_back(std::move(m));
    return members_.back();
  }

  std::shared_ptr<RtcDispatcherQ> pub_ = std::make_shared<RtcDispatcherQ>("pub");
  std::shared_ptr<RtcDispatcherQ> sub_ = std::make_shared<RtcDispatcherQ>("sub");
  std::unique_ptr<testing_support::ChildProcess> server_;
  int port_ = 0;
  std::vector<Member> members_;
};

}  // namespace

TEST_F(RTCClientRoomdTest, TwoSessionsShareARoomAndSeeEachOtherLeave) {
  Member& alice = Join(1001);
  ASSERT_TRUE(RunLoop::runUntil([&] { return alice.delegate->count("login ") == 1; }, std::chrono::seconds(10)))
      << ::testing::PrintToString(alice.delegate->lines());
  Member& bob = Join(1002);
  auto* a = members_[0].delegate.get();
  ASSERT_TRUE(RunLoop::runUntil([&] { return bob.delegate->count("login ") == 1 && a->count("joined 1002") == 1; },
                                std::chrono::seconds(10)))
      << ::testing::PrintToString(a->lines());
  EXPECT_EQ(members_[0].client->roomModel()->roomId(), members_[1].client->roomModel()->roomId());

  members_[1].client->releaseClient();
  ASSERT_TRUE(RunLoop::runUntil([&] { return a->count("left 1002") == 1; }, std::chrono::seconds(10)))
      << ::testing::PrintToString(a->lines());
  EXPECT_EQ(a->count("error "), 0u) << ::testing::PrintToString(a->lines());
}
