// mirel_demo: joins a room of the room service and shows its members' video.

#include <cstdio>

#include "app/AppDelegate.h"
#include "app/DemoConfig.h"
#include "app/DemoOptions.h"
#include "cindra_core/source/quic/quic_conn.h"
#include "platform/net/web_socket_client.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = DemoOptions::parse(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "mirel_demo: %s\n%s", error.c_str(), DemoOptions::usage());
    return 2;
  }
  DemoConfig::shared() = options->config;
  if (options->caFile) {
    platform::net::WebSocketClient::SetDefaultCaFile(*options->caFile);
    cindra::quic::QUICConn::set_ca_file(*options->caFile);
  }
  // Previews and remote views for the facade, unless the SDK brings its own local media.
  RTCVideoViewLocalMedia::installIfNone();
  auto app = options->app;
  return platform::ui::Application::shared().run(app, std::make_shared<AppDelegate>(*options));
}
