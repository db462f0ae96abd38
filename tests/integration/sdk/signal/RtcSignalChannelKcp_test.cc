// The signal channel in UDP signalling mode with the real KCP socket, against a UDP port that never
// answers: the KCP failure must end the login as a failure, not as a refused login.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "cindra_core/source/kcp/CindraKcp.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/simulated_clock.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "support/kcp_test_keys.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace signal_test {
namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

std::vector<std::string> EnvelopeKeys() { return testing_support::KcpTestKeys(); }

TEST(RtcSignalChannelKcp, ConnectTimeoutIsAFailureNotARefusal) {
  ASSERT_TRUE(CindraKcp::setEnvelopeKeys(EnvelopeKeys()));
  int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string url = "udp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/janus?appid=app-1&token=t";

  auto clock = std::make_shared<platform::dispatch::SimulatedClock>();
  platform::dispatch::ScopedClock scoped(clock);
  auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("t"));
  data->updateUserId(1001, "alice", "room-a");
  data->signalChannelMode = 2;
  data->setSignalUrl(url);
  auto recorder = std::make_shared<Recorder>();
  auto channel = RtcSignalChannelMS::create();
  channel->setupWithURL(*RtcServerUrl::Parse(url), recorder, data, std::make_shared<RTCSettingContext>());
  channel->setupSignaleChannel();
  ASSERT_TRUE(RunLoop::runUntil([&] { return channel->transport() != nullptr; }, 5s));
  ASSERT_TRUE(channel->transport()->kcpSocket());
  EXPECT_FALSE(channel->hasKeepAliveTimer());
  for (int step = 0; step < 4000 && recorder->events().size() < 3; ++step) {
    clock->AdvanceBy(20ms);
    RunLoop::runUntil([] { return false; }, 1ms);
  }
  RunLoop::runPending();
  // The datagram socket opens at once and sends the login; the dead link then fails it.
  EXPECT_EQ(recorder->events(), (std::vector<std::string>{"state:201", "state:202", "state:203"}));
  channel->setDelegate({});
  channel->disConnect();
  RunLoop::runPending();
  close(silent);
}

}  // namespace
}  // namespace signal_test
