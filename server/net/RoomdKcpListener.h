#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/net/RoomdCarrierHost.h"

namespace boost::asio {
class io_context;
}

// The signalling dialect over KCP on UDP: one KCP conversation per client address, each message
// one KCP message of a header byte (data 1, ping 10, pong 11, close 12, fail 13) and, for data,
// the text in its envelope. Runs on the server's network thread.
class RoomdKcpListener {
 public:
  struct Options {
    std::string listen = "127.0.0.1";
    uint16_t port = 0;
    std::vector<std::string> envelopeKeys;  // the ten keys shared with the clients
    // A client whose datagrams stop for this long is gone.
    int64_t idleTimeoutMs = 30000;
    int64_t pingIntervalMs = 4000;
  };

  RoomdKcpListener(boost::asio::io_context& io, Options options, RoomdCarrierHost host);
  ~RoomdKcpListener();
  RoomdKcpListener(const RoomdKcpListener&) = delete;
  RoomdKcpListener& operator=(const RoomdKcpListener&) = delete;

  bool start(std::string* error);
  uint16_t port() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
