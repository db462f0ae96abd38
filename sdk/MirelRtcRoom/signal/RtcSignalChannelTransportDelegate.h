#pragma once

#include <string>

#include "platform/foundation/error.h"

// Events of an RtcSignalChannelTransport, delivered at once on the thread of the carrier that
// produced them: the main queue for WebSocket and KCP, the QUIC connection's own thread for QUIC.
class RtcSignalChannelTransportDelegate {
 public:
  virtual ~RtcSignalChannelTransportDelegate() = default;

  virtual void onMessage(const std::string& message) = 0;
  virtual void onOpen() = 0;
  virtual void onClosedWithCode(int64_t code, const std::string& reason) = 0;
  virtual void onFailed(const platform::Error& error) = 0;
  virtual void onConnectTimeout() = 0;
  virtual void onIdleTimeout() = 0;
};
