#pragma once

// A QUIC signalling server for tests, on ngtcp2 + GnuTLS, bound to 127.0.0.1 port 0, running on a
// thread of its own. It accepts connections offering "mrtc-protocol" and answers framed messages:
//   "twice:<x>"  two frames <x> in one stream write
//   "split:<x>"  frame <x> written in three packets, the header cut after 2 bytes
//   "big:<n>"    one frame of n bytes 'b'
//   "close"      closes the connection
//   anything else is echoed, "setup" messages with a janus-like success reply.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quic_test {

class QuicTestServer {
 public:
  // cert/key: PEM files of the server's certificate chain and key.
  QuicTestServer(const std::string& cert, const std::string& key);
  ~QuicTestServer();

  int port() const { return port_; }
  std::vector<std::string> received();
  int handshakes() const { return handshakes_.load(); }

  struct Impl;

 private:
  Impl* impl_;
  int port_ = 0;
  std::atomic<int> handshakes_{0};
};

}  // namespace quic_test
