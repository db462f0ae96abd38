// The facade with the real session core against the scripted signalling server: login, publish,
// leave, and a lost signalling connection reconnected compulsively.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "integration/sdk/signal2/SignalRoomHarness.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "support/child_process.h"
#include "unit/sdk/facade/netns_thread.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using namespace signal2;

// Drives the public room API through whole sessions, with a separate Python process as the
// signalling server. Each test writes a scenario of expected messages and replies, starts
// ScriptedServer with it and logs in at the port it reports. Progress is then checked from two
// sides: FlowDelegate turns the facade's callbacks into short strings such as "login 1234 42", and
// ScriptedServer keeps the lines the server prints about what it received. Callbacks need the run
// loop, so waiting is done by pumping it with a condition on either side.
class FlowDelegate : public MirelRtcRoomDelegate {
 public:
  std::vector<std::string> events;
  void onLoginSuccess(int64_t room, int64_t uid, int32_t) override {
    events.push_back("login " + std::to_string(room) + " " + std::to_string(uid));
  }
  void onConnectionStateChanged(int64_t state, int64_t reason) override {
    events.push_back("connection " + std::to_string(state) + " " + std::to_string(reason));
  }
  void onError(int64_t code, const std::string& msg, const Json::Value&) override {
    events.push_back("error " + std::to_string(code) + " " + msg);
  }
  // Matches the whole string and says nothing of order; count() is there for events that must come
  // an exact number of times.
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  size_t count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

// The scripted server playing one scenario; collects what the client sends.
class ScriptedServer {
 public:
  explicit ScriptedServer(const Json::Value& scenario) {
    // The process id keeps test programs running side by side apart, and the counter does so for
    // servers within one program.
    path_ = (std::filesystem::temp_directory_path() / ("facade-scenario-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(counter_++)))
                .string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server process opens it.
    std::ofstream(path_) << Json::writeString(Json::StreamWriterBuilder(), scenario);
    proc_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", MRTC_SOURCE_DIR "/tests/support/signal_server.py", path_});
    auto port = proc_->WaitFor("PORT ");
    // Port 0 stands for a server that did not come up; the tests assert on it before they use the
    // server.
    port_ = port ? std::stoi(*port) : 0;
  }
  ~ScriptedServer() {
    // The process is ended before its scenario file is removed.
    proc_->Kill();
    std::filesystem::remove(path_);
  }
  int port() const { return port_; }
  // Reads what arrived so far; true once a line starting with the prefix was seen.
  bool saw(const std::string& prefix) {
    while (auto line = proc_->ReadLine(3ms)) lines_.push_back(*line);
    // Searches all lines kept so far, so an early message is still found later. A match anywhere
    // in the line is enough, which lets callers look for a JSON key such as "configure". The read
    // loop above stops once no line comes for 3 ms, so the call is short enough for a run loop
    // condition.
    for (const auto& l : lines_) {
      if (l.rfind(prefix, 0) == 0 || l.find(prefix) != std::string::npos) return true;
    }
    return false;
  }
  size_t count(const std::string& needle) {
    // Called for its reading alone, so that lines_ is up to date; the answer is dropped.
    saw("");
    return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  }

 private:
  static inline int counter_ = 0;
  std::string path_;
  std::unique_ptr<testing_support::ChildProcess> proc_;
  int port_ = 0;
  std::vector<std::string> lines_;
};

std::shared_ptr<RtcParameterSettings> QuietSettings() {
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->hasVideo = false;  // no camera here
  settings->hasRemoteVideo = false;
  return settings;
}

TEST(MirelRtcRoomApiFlow, LoginPublishAndLeave) {
  ScriptedServer server(scenarioWith({step(expectJanus("setup", "", "publisher"),
                                           {publisherSetuped(Json::Value(Json::arrayValue))})}));
  ASSERT_NE(server.port(), 0);
  auto delegate = std::make_shared<FlowDelegate>();
  auto api = MirelRtcRoomApi::initSDKWithAppID("app-1", std::string("secret-token"), delegate);
  api->setParamSettings(QuietSettings(), 1);
  api->enableStatsToServer(false, "online");
  api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(server.port()) + "/janus");
  ASSERT_TRUE(api->loginRtcRoomWithRoomName("room-a", 42, "me"));
  // The login goes by the name "room-a", while the event carries the room's number, 1234, next to
  // the user id 42 that was passed in.
  ASSERT_TRUE(RunLoop::runUntil([&] { return delegate->saw("login 1234 42"); }, 15s));
  EXPECT_TRUE(delegate->saw("connection 2 0"));
  EXPECT_TRUE(delegate->saw("connection 3 0"));
  EXPECT_TRUE(server.saw("RECV"));
  EXPECT_TRUE(server.saw("room-a"));

  api->publishStreaming();
  // Either message counts as the start of publishing.
  EXPECT_TRUE(RunLoop::runUntil([&] { return server.saw("\"configure\"") || server.saw("\"publish\""); }, 10s));

  EXPECT_TRUE(api->logoutRtcRoom());
  EXPECT_TRUE(RunLoop::runUntil([&] { return server.saw("CLOSED"); }, 10s));
  // "connection 4 5" is what the next test expects when the connection is lost, so a logout the
  // application asked for must not produce it.
  EXPECT_EQ(delegate->count("connection 4 5"), 0u);
}

TEST(MirelRtcRoomApiFlow, LostSignallingIsReconnectedCompulsively) {
  // The first connection is dropped once logged in; the second login must be compulsive.
  Json::Value dropStep;
  // The steps run in order: the first setup is answered, the connection is dropped, and the second
  // setup can come only from a client that has connected again.
  dropStep["drop"] = true;
  ScriptedServer server(scenarioWith({step(expectJanus("setup", "", "publisher"),
                                           {publisherSetuped(Json::Value(Json::arrayValue))}),
                                      dropStep,
                                      step(expectJanus("setup", "", "publisher"),
                                           {publisherSetuped(Json::Value(Json::arrayValue))})}));
  ASSERT_NE(server.port(), 0);
  auto delegate = std::make_shared<FlowDelegate>();
  auto api = MirelRtcRoomApi::initSDKWithAppID("app-1", std::string("secret-token"), delegate);
  api->setParamSettings(QuietSettings(), 1);  // automatic reconnection on
  api->enableStatsToServer(false, "online");
  // The network counts as reachable: a default route in a namespace of the monitor's own.
  facade_test::NetnsThread ns;
  // Making a network namespace takes rights that not every machine grants, so the test is skipped
  // there instead of failing.
  if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace";
  ASSERT_TRUE(ns.Ip("link add v0 type veth peer name v0p"));
  // Both ends of the pair must be up for the link to have a carrier. The address and the link come
  // before the route, because the kernel refuses a gateway it has no live subnet for.
  ASSERT_TRUE(ns.Ip("addr add 10.80.0.2/24 dev v0") && ns.Ip("link set v0p up") && ns.Ip("link set v0 up"));
  ASSERT_TRUE(ns.Ip("route add default via 10.80.0.1 dev v0"));
  // Built through ns.Run so that it is created inside the namespace and finds the default route
  // just added.
  auto monitor = ns.Run([] { return MRTCReachability::reachabilityWithHostName("rtc.example.net"); });
  ASSERT_TRUE(monitor);
  // Set before the login, so it is already in place when the server drops the connection.
  api->core()->setReachabilityMonitor(monitor);
  api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(server.port()) + "/janus");
  ASSERT_TRUE(api->loginRtcRoomWithRoomName("room-a", 42, "me"));
  // Two identical login events: the first login and the one after the drop. On failure the event
  // list is printed.
  ASSERT_TRUE(RunLoop::runUntil([&] { return delegate->count("login 1234 42") == 2; }, 20s))
      << testing::PrintToString(delegate->events);
  EXPECT_TRUE(delegate->saw("connection 1 5"));
  EXPECT_TRUE(delegate->saw("connection 4 5"));
  api->logoutRtcRoom();
  // The capture is by reference, so the test's own pointer is released, on the thread that made
  // the monitor and while the namespace still exists.
  ns.Run([&monitor] { monitor.reset(); });
  // The blocks the logout queued release the old signal channels and their sockets' threads.
  while (RunLoop::runPending() > 0) {
  }
}

}  // namespace
