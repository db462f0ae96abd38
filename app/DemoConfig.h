#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The demo's settings: the operator account and the room service, from the command line or the
// environment (MIREL_APP_ID, MIREL_TOKEN), with the demo account as the default.
struct DemoConfig {
  std::string appId = "appzmw3r5hn8v2d";
  std::string tokenStr =
      "7b9c1f3e5a8d6b2c4e7f9a1c3b5d8e6f2a4c7e9b1d3f5a8c6e2b4d7f9c1a3e5b8d6f2c4a7e9b1d3f5c8a6e2b4d7f9a1c3e5b8d6";
  std::string displayName = "mirel-demo";
  // The room service: the signalling WebSocket of roomd, or its QUIC or KCP port.
  std::string serverHost = "127.0.0.1";
  uint16_t serverPort = 8188;
  // The signalling carrier: 0 WebSocket, 1 QUIC, 2 KCP on UDP (signalChannelMode).
  int64_t carrier = 0;
  // The pruned one-shot join with room control on the data channels.
  bool pruned = false;
  // KCP: the ten envelope keys shared with the service (secret).
  std::vector<std::string> kcpKeys;
  // The quality-report collector ("http://host:port"); empty: the SDK's default.
  std::string collectorUrl;
  // The debug log's upload endpoint ("http://host:port"); empty: no upload.
  std::string logUploadUrl;
  // --report: once a second, one line on stdout per remote view with a drawn frame.
  bool reportRemoteVideo = false;

  std::string signalUrl() const;

  // The process's configuration (main thread).
  static DemoConfig& shared();
};
