#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/MirelRtcRoom/signal/CindraQUIC.h"

class CindraKcp;

// Makes the QUIC and KCP carriers of the signalling transport. The QUIC maker is a slot: until a
// QUIC implementation (or a test) installs one, no QUIC socket can be made and the transport
// reports a failure instead of connecting. KCP sockets run on the main queue (their default).
class RtcSignalCarrierFactory {
 public:
  using QuicMaker = std::function<std::shared_ptr<CindraQUIC>(
      int64_t connectTimeoutMs, int64_t idleTimeoutMs, const std::string& proto)>;

  // Thread-safe; an empty maker removes the current one.
  static void setQuicMaker(QuicMaker maker);
  static std::shared_ptr<CindraQUIC> makeQuic(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                              const std::string& proto);
  // Null when the KCP socket cannot be made.
  static std::shared_ptr<CindraKcp> makeKcp(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                            const std::string& proto);
};
