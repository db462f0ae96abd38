#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How the signalling transport connects: made by the signal channel at set-up, read by the
// transport when it makes its carrier.
class RtcSignalOptions {
 public:
  int64_t connectionTimeoutMs = 10000;  // handed to the QUIC or KCP socket
  int64_t idleTimeoutMs = 10000;        // handed to the QUIC or KCP socket
  std::string url;                      // the signalling URL as text
  int64_t type = 0;                     // 0 WebSocket, 1 QUIC, anything else KCP
  std::vector<std::string> kcpEnvelopeKeys;  // KCP only (secret); empty: the process's own

  // The carrier type for a client configuration's signalChannelMode: 1 -> 1, 2 -> 2, else 0.
  static int64_t typeForSignalChannelMode(int64_t mode) { return mode == 1 ? 1 : mode == 2 ? 2 : 0; }
};
