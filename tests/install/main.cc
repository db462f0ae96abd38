// An application of the installed SDK: a facade with a delegate, a remote view, a login the
// server refuses (nothing listens on the port), and the logout.
#include <cstdio>
#include <memory>

#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"

namespace {

class App : public MirelRtcRoomDelegate {
 public:
  void onConnectionStateChanged(int64_t state, int64_t reason) override {
    std::printf("connection %lld %lld\n", static_cast<long long>(state), static_cast<long long>(reason));
    if (state == 1) lost = true;
  }
  bool lost = false;
};

}  // namespace

int main() {
  std::printf("%s\n", MirelRtcRoomApi::version().c_str());
  auto app = std::make_shared<App>();
  auto api = MirelRtcRoomApi::initSDKWithAppID("install-check", std::nullopt, app);
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->isAutoPublish = false;
  settings->enableAutoReconnect = false;
  api->setParamSettings(settings, 1);
  api->setSignalServerWithUrl("ws://127.0.0.1:1/janus");
  api->setRemoteDisplay(RTCRemoteVideoView::initWithDelegate({}), 2);
  if (!api->loginRtcRoomWithRoomName("install-room", 1, "app")) return 1;
  platform::dispatch::RunLoop::runUntil([&] { return app->lost; }, std::chrono::seconds(10));
  api->logoutRtcRoom();
  api.reset();
  return app->lost ? 0 : 2;
}
