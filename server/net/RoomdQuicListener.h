#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/net/RoomdCarrierHost.h"

namespace boost::asio {
class io_context;
}

// The signalling dialect over QUIC (ALPN "mrtc-protocol"): each message is one frame on the client's
// bidirectional stream. Runs on the server's network thread.
class RoomdQuicListener {
 public:
  struct Options {
    std::string listen = "127.0.0.1";
    uint16_t port = 0;
    std::string tlsCert;  // PEM chain and key; QUIC has no clear-text mode
    std::string tlsKey;
    size_t maxMessage = 256 * 1024;
    size_t maxQueuedBytes = 8 * 1024 * 1024;
    int64_t idleTimeoutMs = 60000;
  };
  static constexpr const char* kAlpn = "mrtc-protocol";

  RoomdQuicListener(boost::asio::io_context& io, Options options, RoomdCarrierHost host);
  ~RoomdQuicListener();
  RoomdQuicListener(const RoomdQuicListener&) = delete;
  RoomdQuicListener& operator=(const RoomdQuicListener&) = delete;

  // Binds; before the network thread runs. False with a reason when it cannot.
  bool start(std::string* error);
  uint16_t port() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
