#pragma once

#include <optional>
#include <string>

#include "app/DemoConfig.h"
#include "platform/ui/application.h"

// The demo's command line:
//   mirel_demo [--server HOST[:PORT]] [--port N] [--room NAME] [--user ID] [--watch]
//              [--headless] [--seconds N] [--appid ID] [--token TOKEN] [--size WxH]
//              [--report] [--carrier websocket|quic|kcp] [--pruned] [--kcp-keys FILE]
//              [--ca FILE]
// With both --room and --user the first screen is filled and the call starts at once.
struct DemoOptions {
  DemoConfig config;
  platform::ui::ApplicationOptions app;
  std::optional<std::string> room;
  std::optional<std::string> user;
  bool watch = false;
  // Trusted in addition to the system's certificates (the service's own CA).
  std::optional<std::string> caFile;

  // nullopt, with the reason in *error, for a bad command line; the environment's MIREL_APP_ID
  // and MIREL_TOKEN are read first, the command line wins.
  static std::optional<DemoOptions> parse(int argc, const char* const* argv, std::string* error);
  static const char* usage();
};
