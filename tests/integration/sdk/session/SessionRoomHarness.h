#pragma once

#include <json/json.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "integration/sdk/signal2/SignalRoomHarness.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "support/child_process.h"
#include "unit/sdk/session/FakeClientDelegate.h"

namespace session_test {

// The scripted signalling server with one scenario and a session that logs in against it.
class SessionRoom {
 public:
  explicit SessionRoom(const Json::Value& scenario) {
    std::string pattern = (std::filesystem::temp_directory_path() / "session-scenario-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    scenarioPath_ = name.data();
    Json::StreamWriterBuilder w;
    const std::string text = Json::writeString(w, scenario);
    if (fd >= 0) {
      (void)!write(fd, text.data(), text.size());
      close(fd);
    }
    server_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", MRTC_SOURCE_DIR "/tests/support/signal_server.py", scenarioPath_});
    auto port = server_->WaitFor("PORT ");
    port_ = port ? std::stoi(*port) : 0;

    clientData = RtcRoomClientData::initSDKWithAppID("app-1", std::string("secret-token"));
    clientData->updateUserId(42, "me", "room-a");
    clientData->setSignalUrl("ws://127.0.0.1:" + std::to_string(port_) + "/");
    clientData->isEnableMultiStream = true;
    clientData->isEnableDataChannel = true;
    settings = std::make_shared<RTCSettingContext>();
    settings->loadDefault();
    settings->setIsAutoPublish(false);
    settings->setIsAutoSubscribe(true);
    settings->setHasRemoteAudio(true);
    settings->setHasRemoteVideo(true);
    delegate = std::make_shared<FakeClientDelegate>();
  }

  ~SessionRoom() {
    if (client) client->releaseClient();
    platform::dispatch::RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(50));
    client.reset();
    server_->Kill();
    unlink(scenarioPath_.c_str());
  }

  // Makes the session, connects and waits for the login report.
  bool login() {
    if (!port_) return false;
    client = RTCClient::initWithParams(pub, sub, settings, clientData, delegate);
    client->roomModel()->setReportSink([](const Json::Value&, int) {});
    client->connectToRoom(false);
    client->createPeerConnectionFactory();
    if (clientData->enablePruneSignal) client->preparePeerConnection();
    return pump([&] { return delegate->count("login ") > 0; });
  }

  bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return platform::dispatch::RunLoop::runUntil(
        [&] {
          drain();
          return done();
        },
        timeout);
  }

  std::vector<Json::Value> received() {
    drain();
    return received_;
  }
  std::vector<Json::Value> requests(const std::string& request) {
    std::vector<Json::Value> out;
    for (const auto& m : received()) {
      if (m["body"]["request"].asString() == request || m["janus"].asString() == request) out.push_back(m);
    }
    return out;
  }

  std::shared_ptr<RtcDispatcherQ> pub = std::make_shared<RtcDispatcherQ>("pub");
  std::shared_ptr<RtcDispatcherQ> sub = std::make_shared<RtcDispatcherQ>("sub");
  std::shared_ptr<RtcRoomClientData> clientData;
  std::shared_ptr<RTCSettingContext> settings;
  std::shared_ptr<FakeClientDelegate> delegate;
  std::shared_ptr<RTCClient> client;

 private:
  void drain() {
    while (auto line = server_->ReadLine(std::chrono::milliseconds(2))) {
      if (line->rfind("RECV ", 0) == 0) {
        Json::Value m = signal2::parse(line->substr(5));
        if (m["janus"] != "keepalive") received_.push_back(m);
      }
    }
  }

  std::string scenarioPath_;
  std::unique_ptr<testing_support::ChildProcess> server_;
  int port_ = 0;
  std::vector<Json::Value> received_;
};

}  // namespace session_test
