#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CindraQUIC;

// Events of a QUIC signalling socket, all on the connection's own network thread. Every method is
// optional. Failures other than the two time-outs (a failed name look-up, say) produce no call.
class CindraQUICDelegate {
 public:
  virtual ~CindraQUICDelegate() = default;
  virtual void onOpen(CindraQUIC* socket) {}
  virtual void onClose(CindraQUIC* socket) {}
  virtual void onConnectTimeout(CindraQUIC* socket) {}
  virtual void onIdleTimeout(CindraQUIC* socket) {}
  virtual void onMessage(CindraQUIC* socket, const std::string& message) {}
};

// The QUIC signalling socket the transport drives in signalling mode 1. Made not yet connected with
// (connect time-out ms, idle time-out ms, ALPN protocol name) by the factory of
// RtcSignalCarrierFactory; the implementation plugs in there.
class CindraQUIC {
 public:
  virtual ~CindraQUIC() = default;

  // false, doing nothing, for an empty host, port 0 or an empty protocol name; otherwise starts
  // connecting on the connection's thread and answers true (the outcome comes as an event).
  virtual bool connect(const std::string& host, int32_t port) = 0;
  // Queues the whole text as one message; false when there is no connection.
  virtual bool send(const std::string& text) = 0;
  // Closes and destroys the connection; false when there is none.
  virtual bool close() = 0;

  virtual void setDelegate(std::weak_ptr<CindraQUICDelegate> delegate) = 0;
};
