// The roomd program itself: its flags, its port line, plain WebSocket and HTTP on one port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "support/child_process.h"
#include "unit/sdk/signal/signal_recorder.h"

namespace {

using namespace std::chrono_literals;

// Sends one raw request and collects the reply until the peer closes the connection. The request
// must therefore lead the server to close, for example with "Connection: close", or the read loop
// would keep waiting.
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

// One running server is tried in three ways on the same port: a plain HTTP report, a WebSocket
// upgrade with a foreign subprotocol, and a full login by the real channel.
TEST(RoomdBinaryTest, ServesLoginCollectorAndRefusesOtherSubprotocols) {
  char tmpl[] = "/tmp/roomd-bin-XXXXXX";
  // mkdtemp fills in the X characters in place, so the template has to be a writable array. A
  // fresh directory means the first stored report is the one sent below.
  std::string dataDir = mkdtemp(tmpl);
  // Port 0 lets the system choose, so parallel runs do not collide; the chosen port is read from
  // the "PORT " line.
  testing_support::ChildProcess roomd(
      {std::string(MRTC_BINARY_DIR) + "/server/roomd", "--listen", "127.0.0.1", "--port", "0", "--data-dir", dataDir});
  auto portText = roomd.WaitFor("PORT ");
  ASSERT_TRUE(portText);
  int port = std::stoi(*portText);
  ASSERT_GT(port, 0);

  // "HTTP/1.1 " is nine characters long, so the three from index 9 are the status code.
  EXPECT_EQ(Exchange(port, "GET /collect?message=W1JUQ19MT0ddeA== HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
                .substr(9, 3),
            "200");
  // Opened without any wait, so the report must be in the file by the time the HTTP reply has
  // ended.
  std::ifstream stored(dataDir + "/collect/reports.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(stored, line));
  EXPECT_NE(line.find("\"message\":\"[RTC_LOG]x\""), std::string::npos) << line;

  // Deliberately stops before the blank line that ends the headers, so that a subprotocol header
  // can be added.
  std::string upgrade =
      "GET /janus HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  // The upgrade is otherwise complete, which leaves "chat" as the reason for the refusal. It is an
  // ordinary HTTP reply, so Exchange() can read it.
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
        // The size is tested before events[2] is read. Login must produce exactly three events
        // with the join last; an extra one would make the wait run out.
        return events.size() == 3 && events[2].rfind("joined:", 0) == 0;
      },
      10s))
      << testing::PrintToString(recorder->events());
  // The delegate is removed first so that the disconnect is not reported to the recorder. Pending
  // main-queue work then runs before the server is killed and its directory deleted.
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
  // The room and application id must equal those the client uses below, or the two would not meet.
  // The bot's id 77 is what the later checks look for.
  testing_support::ChildProcess roomd({std::string(MRTC_BINARY_DIR) + "/server/roomd", "--port", "0", "--data-dir",
                                       dataDir, "--bot", "bot-room", "--bot-app-id", "app-1", "--bot-id", "77"});
  auto portText = roomd.WaitFor("PORT ");
  ASSERT_TRUE(portText);
  auto data = RtcRoomClientData::initSDKWithAppID("app-1", std::string("token"));
  data->updateUserId(1001, "alice", "bot-room");
  auto recorder = std::make_shared<signal_test::Recorder>();
  auto channel = RtcSignalChannelMS::create();
  // Unlike the login test, this URL has no path or query; the user and room are supplied through
  // the client data.
  channel->setupWithURL(*RtcServerUrl::Parse("ws://127.0.0.1:" + *portText + "/"), recorder, data,
                        std::make_shared<RTCSettingContext>());
  channel->setupSignaleChannel();
  // The expected text holds the bot's id, its display name and "nil" for the optional last value.
  EXPECT_TRUE(platform::dispatch::RunLoop::runUntil([&] { return recorder->has("userjoined:77:roomd-bot:nil"); }, 10s))
      << testing::PrintToString(recorder->events());
  auto feed = channel->remoteFeedWithStreamId(77);
  ASSERT_TRUE(feed);
  // Stops the test before index 1 is read if the bot does not offer two streams; the second has to
  // be the video.
  ASSERT_EQ(feed->midInfoList.size(), 2u);
  EXPECT_EQ(feed->midInfoList[1]->type, "video");
  // Same closing order as in the login test: silence the delegate, disconnect, run what is queued,
  // then stop the server.
  channel->setDelegate({});
  channel->disConnect();
  platform::dispatch::RunLoop::runPending();
  roomd.Kill();
  std::filesystem::remove_all(dataDir);
}

}  // namespace
