#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/p2p/base/port.h"
#include "engine/rtc_base/async_udp_socket.h"
#include "engine/rtc_base/thread.h"

namespace roomd {

// One UDP socket shared by the transports of the pruned join, whose reply names a single media
// address for both of a client's connections. A connectivity check names its transport by our ICE
// user fragment (the first half of USERNAME, RFC 8445 7.2.2); once a remote address has sent a
// check, everything else from it goes to that transport. Network thread only.
class RoomdMediaPort {
 public:
  using Sink = std::function<void(cricket::Port* endpoint, const char* data, size_t len,
                                  const rtc::SocketAddress& from, int64_t packet_time_us)>;

  static std::unique_ptr<RoomdMediaPort> Create(rtc::Thread* network, const rtc::SocketAddress& bind);
  ~RoomdMediaPort();

  const rtc::SocketAddress& address() const { return address_; }
  // The port a transport with this local ICE user fragment gathers on; what arrives for it goes to
  // the sink. Valid until Remove.
  cricket::Port* Add(const std::string& ufrag, const std::string& pwd, Sink sink);
  void Remove(cricket::Port* endpoint);
  size_t endpoints() const { return endpoints_.size(); }

 private:
  class Endpoint;
  RoomdMediaPort(std::unique_ptr<rtc::AsyncUDPSocket> socket);
  void OnRead(const char* data, size_t len, const rtc::SocketAddress& from, int64_t packet_time_us);

  std::unique_ptr<rtc::AsyncUDPSocket> socket_;
  rtc::SocketAddress address_;
  std::map<std::string, std::unique_ptr<Endpoint>> endpoints_;  // by ICE user fragment
  std::map<rtc::SocketAddress, Endpoint*> byRemote_;
};

}  // namespace roomd
