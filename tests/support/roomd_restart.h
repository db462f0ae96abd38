#pragma once

// Two room facades in one room of a roomd child process, and the server killed and restarted under
// them: each facade has to reconnect by itself and draw the other's video again. Used by the end to
// end test (a few restarts) and by the benchmark (many, and a long outage). Main thread only.

#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/media/audio_hardware.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/ui/display_link.h"
#include "platform/ui/view.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "tests/support/child_process.h"

namespace testing_support {

using RestartClock = std::chrono::steady_clock;

// One facade and what it sees: connection states, errors, and when it last drew remote video.
class RestartMember : public MirelRtcRoomDelegate,
                      public RTCRemoteVideoRenderDelegate,
                      public std::enable_shared_from_this<RestartMember> {
 public:
  std::shared_ptr<MirelRtcRoomApi> api;
  std::vector<std::string> events;
  std::vector<std::shared_ptr<RTCRemoteVideoView>> views;
  int64_t frames = 0;
  // The first frame drawn after the mark.
  RestartClock::time_point mark;
  std::optional<RestartClock::time_point> firstAfterMark;
  bool loggedIn = false;

  void onLoginSuccess(int64_t, int64_t, int32_t) override { loggedIn = true; }
  void onError(int64_t code, const std::string& msg, const Json::Value&) override {
    events.push_back("error " + std::to_string(code) + " " + msg);
  }
  void onConnectionStateChanged(int64_t state, int64_t reason) override {
    events.push_back("connection " + std::to_string(state) + " " + std::to_string(reason));
  }
  void onRemoteUserJoinRoom(int64_t uid, const std::string&) override {
    // The first view stays bound across reconnections; a later one for the same user is ignored.
    auto view = RTCRemoteVideoView::initWithDelegate({});
    view->videoView()->setFrame({0, 0, 320, 240});
    view->setRenderDelegate(weak_from_this());
    views.push_back(view);
    api->setRemoteDisplay(view, uid);
  }
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView&, const std::shared_ptr<RtcVideoFrame>&) override {
    ++frames;
    auto now = RestartClock::now();
    if (!firstAfterMark && now >= mark) firstAfterMark = now;
  }
  int count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

class RoomdRestartHarness {
 public:
  // roomd: the server binary; dataDir: its data folder (emptied).
  RoomdRestartHarness(std::string roomd, std::string dataDir)
      : roomd_(std::move(roomd)), dataDir_(std::move(dataDir)) {}
  ~RoomdRestartHarness() { Stop(); }

  // roomd up, two members logged in and drawing each other.
  bool Start(std::string* error) {
    std::filesystem::remove_all(dataDir_);
    platform::media::VirtualAudioEndpoint::Options audio;
    audio.tone_hz = 440;
    endpoint_ = std::make_shared<platform::media::VirtualAudioEndpoint>(audio);
    platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint_));
    RTCVideoViewLocalMedia::installIfNone();
    Tick(ticking_);
    if (!StartServer(0)) return Fail(error, "roomd did not start");
    for (int64_t uid : {2001, 2002}) {
      auto m = std::make_shared<RestartMember>();
      m->api = MirelRtcRoomApi::initSDKWithAppID("app-restart", std::string("restart-token"), m);
      // The defaults: publish, subscribe and reconnect on their own.
      m->api->setParamSettings(std::make_shared<RtcParameterSettings>(), 1);
      m->api->enableStatsToServer(false, "online");
      m->api->setCameraFace(uid == 2001);
      m->api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(port_) + "/janus");
      if (!m->api->loginRtcRoomWithRoomName("restart-room", uid, "user" + std::to_string(uid))) {
        return Fail(error, "login refused");
      }
      members_.push_back(m);
    }
    if (!platform::dispatch::RunLoop::runUntil([&] { return BothDrawSince(0); }, std::chrono::seconds(30))) {
      return Fail(error, "the members do not draw each other: " + Transcript());
    }
    return true;
  }

  // Kills roomd, keeps it down for `outage`, restarts it on its port, and waits until both members
  // draw new frames of each other. The time from the kill to the later of the two first new frames;
  // nullopt when they do not within `timeout` after the restart.
  std::optional<std::chrono::milliseconds> KillAndRestart(std::chrono::milliseconds outage,
                                                          std::chrono::milliseconds timeout) {
    const auto killed = RestartClock::now();
    server_.reset();  // SIGKILL
    platform::dispatch::RunLoop::runUntil([] { return false; }, outage);
    if (!StartServer(port_)) return std::nullopt;
    std::vector<int64_t> before;
    for (const auto& m : members_) {
      before.push_back(m->frames);
      m->mark = RestartClock::now();
      m->firstAfterMark.reset();
    }
    // A frame drawn now comes from the new server: the old one is gone with its packets.
    bool ok = platform::dispatch::RunLoop::runUntil(
        [&] {
          for (size_t i = 0; i < members_.size(); ++i) {
            if (members_[i]->frames <= before[i] + 2) return false;
          }
          return true;
        },
        timeout);
    if (!ok) return std::nullopt;
    auto last = killed;
    for (const auto& m : members_) last = std::max(last, m->firstAfterMark.value_or(killed));
    return std::chrono::duration_cast<std::chrono::milliseconds>(last - killed);
  }

  void Stop() {
    for (auto& m : members_) {
      if (m->api) m->api->logoutRtcRoom();
    }
    if (!members_.empty()) platform::dispatch::RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(300));
    members_.clear();
    *ticking_ = false;
    if (endpoint_) platform::media::SetAudioHardwareFactory(nullptr);
    endpoint_.reset();
    server_.reset();
  }

  const std::vector<std::shared_ptr<RestartMember>>& members() const { return members_; }

  std::string Transcript() const {
    std::string text;
    for (const auto& m : members_) {
      text += "[frames " + std::to_string(m->frames) + "]";
      for (const auto& e : m->events) text += " " + e + ";";
      text += "\n";
    }
    return text;
  }

 private:
  bool StartServer(int port) {
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        roomd_, "--listen", "127.0.0.1", "--port", std::to_string(port), "--data-dir", dataDir_});
    auto line = server_->WaitFor("PORT ");
    if (!line) return false;
    port_ = std::stoi(*line);
    return true;
  }

  bool BothDrawSince(int64_t frames) const {
    for (const auto& m : members_) {
      if (m->frames <= frames + 10) return false;
    }
    return !members_.empty();
  }

  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }

  // The display link at 50 Hz, as an application's loop would drive it.
  static void Tick(std::shared_ptr<bool> on) {
    if (!*on) return;
    platform::ui::DisplayLink::shared().fire();
    platform::dispatch::DispatchQueue::Main()->AsyncAfter(std::chrono::milliseconds(20), [on] { Tick(on); });
  }

  std::string roomd_, dataDir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> server_;
  std::shared_ptr<platform::media::VirtualAudioEndpoint> endpoint_;
  std::shared_ptr<bool> ticking_ = std::make_shared<bool>(true);
  std::vector<std::shared_ptr<RestartMember>> members_;
};

}  // namespace testing_support
