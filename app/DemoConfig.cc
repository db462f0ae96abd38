#include "app/DemoConfig.h"

std::string DemoConfig::signalUrl() const {
  std::string host = serverHost.find(':') != std::string::npos ? "[" + serverHost + "]" : serverHost;
  return "ws://" + host + ":" + std::to_string(serverPort) + "/janus";
}

DemoConfig& DemoConfig::shared() {
  static DemoConfig config;
  return config;
}
