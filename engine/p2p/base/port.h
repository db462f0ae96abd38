#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/p2p/base/candidate.h"
#include "engine/rtc_base/socket_address.h"

namespace cricket {

// One local transport address (a socket) and the candidates gathered on it:
// the host candidate and any server-reflexive ones whose base it is. The ICE
// agent sends connectivity checks and data through it; whoever owns the
// socket feeds what it receives to the agent. Lives on the network thread.
class Port {
 public:
  virtual ~Port() = default;

  virtual const std::vector<Candidate>& Candidates() const = 0;
  // The base address, the socket's own.
  virtual const rtc::SocketAddress& GetLocalAddress() const = 0;
  // Bytes sent, or -1 (GetError() says why).
  virtual int SendTo(const void* data, size_t size, const rtc::SocketAddress& addr) = 0;
  virtual int GetError() = 0;
  virtual int component() const { return ICE_CANDIDATE_COMPONENT_DEFAULT; }
  virtual std::string ToString() const { return "Port[" + GetLocalAddress().ToString() + "]"; }
};

}  // namespace cricket
