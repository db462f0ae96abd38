#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What a listener of a message carrier (QUIC, KCP) needs of the server: connections of the signalling
// core. Every call is made on the network thread.
struct RoomdCarrierHost {
  using Send = std::function<void(const std::string&)>;
  // A connection is up; texts for it go to the sender from then on. The connection's id.
  std::function<uint64_t(Send send)> opened;
  std::function<void(uint64_t id)> closed;
  std::function<void(uint64_t id, const std::string& text)> received;
  // The peer was heard from below the messages (a carrier without keep-alive messages).
  std::function<void(uint64_t id)> alive;
};
