/*
 * Builds the signalling URL from carrier, host and port; a host containing a colon is taken as
 * IPv6 and bracketed.
 */
#include "app/DemoConfig.h"

std::string DemoConfig::signalUrl() const {
  std::string host = serverHost.find(':') != std::string::npos ? "[" + serverHost + "]" : serverHost;
  const char* scheme = carrier == 1 ? "quic://" : carrier == 2 ? "udp://" : "ws://";
  return scheme + host + ":" + std::to_string(serverPort) + "/janus";
}

DemoConfig& DemoConfig::shared() {
  static DemoConfig config;
  return config;
}
