// The roomd program itself: its flags, its port line, plain WebSocket and HTTP on one port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cindra_core/source/kcp/CindraKcp.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "support/child_process.h"
#include "support/test_certs.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace {

using namespace std::chrono_literals;

std::string Exchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string response;
  char buffer[4096];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) response.append(buffer, n);
  close(fd);
  return response;
}

TEST(RoomdBinaryTest, ServesLoginCollectorAndRefusesOtherSubprotocols) {
  char tmpl[] = "/tmp/roomd-bin-XXXXXX";
  std::string dataDir = mkdtemp(tmpl);
  testing_support::ChildProcess roomd(
      {std::string(MRTC_BINARY_DIR) + "/server/roomd", "--listen", "127.0.0.1", "--port", "0", "--data-dir", dataDir});
  auto portText = roomd.WaitFor("PORT ");
  ASSERT_TRUE(portText);
  int port = std::stoi(*portText);
  ASSERT_GT(port, 0);

  EXPECT_EQ(Exchange(port, "GET /collect?message=W1JUQ19MT0ddeA== HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
                .substr(9, 3),
            "200");
  std::ifstream stored(dataDir + "/collect/reports.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(stored, line));
  EXPECT_NE(line.find("\"message\":\"[RTC_LOG]x\""), std::string::npos) << line;

  std::string upgrade =
      "GET /janus HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  EXPECT_EQ(Exchange(port, upgrade + "Sec-WebSocket-Protocol: chat\r\n\r\n").substr(9, 3), "400");

  auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("token"));
  data->updateUserId(1001, "alice", "room-a");
  data->setSignalUrl("ws://127.0.0.1:" + *portText + "/janus?appid=app-1&roomname=room-a&uid=1001&token=token");
  auto recorder = std::make_shared<signal_test::Recorder>();
  auto channel = RtcSignalChannelMS::create();
  channel->setupWithURL(*RtcServerUrl::Parse(data->signalUrl()), recorder, data, std::make_shared<RTCSettingContext>());
  channel->setupSignaleChannel();
  EXPECT_TRUE(platform::dispatch::RunLoop::runUntil(
      [&] {
        auto events = recorder->events();
        return events.size() == 3 && events[2].rfind("joined:", 0) == 0;
      },
      10s))
      << testing::PrintToString(recorder->events());
  channel->setDelegate({});
  channel->disConnect();
  platform::dispatch::RunLoop::runPending();
  roomd.Kill();
  std::filesystem::remove_all(dataDir);
}

}  // namespace

namespace {

// "roomd --bot ROOM": the synthetic participant is in the room, publishing, before anyone comes.
TEST(RoomdBinaryTest, BotIsAPublisherOfItsRoom) {
  char tmpl[] = "/tmp/roomd-bot-XXXXXX";
  std::string dataDir = mkdtemp(tmpl);
  testing_support::ChildProcess roomd({std::string(MRTC_BINARY_DIR) + "/server/roomd", "--port", "0", "--data-dir",
                                       dataDir, "--bot", "bot-room", "--bot-app-id", "app-1", "--bot-id", "77"});
  auto portText = roomd.WaitFor("PORT ");
  ASSERT_TRUE(portText);
  auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("token"));
  data->updateUserId(1001, "alice", "bot-room");
  auto recorder = std::make_shared<signal_test::Recorder>();
  auto channel = RtcSignalChannelMS::create();
  channel->setupWithURL(*RtcServerUrl::Parse("ws://127.0.0.1:" + *portText + "/"), recorder, data,
                        std::make_shared<RTCSettingContext>());
  channel->setupSignaleChannel();
  EXPECT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return recorder->has("userjoined:77:roomd-bot:nil"); }, 10s))
      << testing::PrintToString(recorder->events());
  auto feed = channel->remoteFeedWithStreamId(77);
  ASSERT_TRUE(feed);
  ASSERT_EQ(feed->midInfoList.size(), 2u);
  EXPECT_EQ(feed->midInfoList[1]->type, "video");
  channel->setDelegate({});
  channel->disConnect();
  platform::dispatch::RunLoop::runPending();
  roomd.Kill();
  std::filesystem::remove_all(dataDir);
}

}  // namespace

namespace {

std::vector<std::string> FixtureKeys() {
  std::ifstream f(std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(f, line);) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

// "--quic-port" and "--kcp-port": one more line each with the bound port; a KCP client logs in.
TEST(RoomdBinaryTest, CarrierPortsAndTheirRefusedFlags) {
  const std::string roomdPath = std::string(MRTC_BINARY_DIR) + "/server/roomd";
  const std::string keys = std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt";
  auto pki = testing_support::TestPki::Create();
  std::string cert = pki.Issue("roomd", "DNS:localhost,IP:127.0.0.1");
  char tmpl[] = "/tmp/roomd-carriers-XXXXXX";
  std::string dataDir = mkdtemp(tmpl);
  // Without a certificate for QUIC, without keys for KCP, with a key file of nine keys: no start.
  char bad[] = "/tmp/roomd-keys-XXXXXX";
  int fd = mkstemp(bad);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(bad) << "a\nb\nc\nd\ne\nf\ng\nh\ni\n";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {roomdPath, "--port", "0", "--data-dir", dataDir, "--quic-port", "0"},
           {roomdPath, "--port", "0", "--data-dir", dataDir, "--kcp-port", "0"},
           {roomdPath, "--port", "0", "--data-dir", dataDir, "--kcp-port", "0", "--kcp-keys", bad}}) {
    testing_support::ChildProcess refused(args);
    EXPECT_FALSE(refused.WaitFor("PORT ", 5s)) << args.back();
    refused.Kill();
  }

  testing_support::ChildProcess roomd({roomdPath, "--port", "0", "--data-dir", dataDir, "--tls-cert", cert + ".pem",
                                       "--tls-key", cert + ".key", "--quic-port", "0", "--kcp-port", "0",
                                       "--kcp-keys", keys});
  ASSERT_TRUE(roomd.WaitFor("PORT "));
  auto quicPort = roomd.WaitFor("QUIC PORT ");
  ASSERT_TRUE(quicPort);
  EXPECT_GT(std::stoi(*quicPort), 0);
  auto kcpPort = roomd.WaitFor("KCP PORT ");
  ASSERT_TRUE(kcpPort);

  ASSERT_TRUE(CindraKcp::setEnvelopeKeys(FixtureKeys()));
  auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("token"));
  data->updateUserId(1001, "alice", "room-a");
  data->signalChannelMode = 2;
  data->setSignalUrl("udp://127.0.0.1:" + *kcpPort + "/janus?appid=app-1");
  auto recorder = std::make_shared<signal_test::Recorder>();
  auto channel = RtcSignalChannelMS::create();
  channel->setupWithURL(*RtcServerUrl::Parse(data->signalUrl()), recorder, data, std::make_shared<RTCSettingContext>());
  channel->setupSignaleChannel();
  EXPECT_TRUE(platform::dispatch::RunLoop::runUntil(
      [&] {
        auto events = recorder->events();
        return events.size() == 3 && events[2].rfind("joined:", 0) == 0;
      },
      10s))
      << testing::PrintToString(recorder->events());
  channel->setDelegate({});
  channel->disConnect();
  platform::dispatch::RunLoop::runPending();
  roomd.Kill();
  std::filesystem::remove_all(dataDir);
  std::filesystem::remove(bad);
  pki.Remove();
}

}  // namespace
