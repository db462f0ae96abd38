#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cindra_core/source/quic/quic_conn.h"

namespace cindra {

class CindraQUIC;

// Events of a QUIC signalling socket, all on the connection's own network thread. Every method is
// optional; the owner gets no onClose for its own close().
class CindraQUICDelegate {
 public:
  virtual ~CindraQUICDelegate() = default;
  virtual void onOpen(CindraQUIC* socket) {}
  virtual void onClose(CindraQUIC* socket) {}
  // Any failure to connect: the time-out, a failed look-up, a refused certificate, an engine error.
  virtual void onConnectTimeout(CindraQUIC* socket) {}
  virtual void onIdleTimeout(CindraQUIC* socket) {}
  virtual void onMessage(CindraQUIC* socket, const std::string& message) {}
};

// The QUIC signalling socket of signalling mode 1: one QUICConn, its delegate and its settings. From
// connect until the connection is released the socket keeps itself alive.
class CindraQUIC : public std::enable_shared_from_this<CindraQUIC> {
 public:
  static std::shared_ptr<CindraQUIC> init(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                          const std::string& proto);
  ~CindraQUIC();

  // false, doing nothing, for an empty host, port 0 (or out of range), an empty protocol name, no
  // connection, or a second call; otherwise starts connecting and answers true.
  bool connect(const std::string& host, int32_t port);
  // false when there is no connection or the connection refused the text (closed, stopped, empty,
  // 2^24 bytes or more).
  bool send(const std::string& text);
  bool close();

  void setDelegate(std::weak_ptr<CindraQUICDelegate> delegate);
  int64_t connectTimeoutMS() const { return connectTimeoutMS_; }
  int64_t idleTimeoutMS() const { return idleTimeoutMS_; }
  const std::string& proto() const { return proto_; }

 private:
  CindraQUIC(int64_t connectTimeoutMs, int64_t idleTimeoutMs, std::string proto);
  static void connCallback(uint32_t event, uint32_t value, const char* text, void* user);
  std::shared_ptr<CindraQUICDelegate> delegate();

  std::unique_ptr<quic::QUICConn> conn_;
  std::mutex mutex_;
  std::weak_ptr<CindraQUICDelegate> delegate_;
  const int64_t connectTimeoutMS_;
  const int64_t idleTimeoutMS_;
  const std::string proto_;
  std::shared_ptr<CindraQUIC> self_;  // from connect until the released event
  std::atomic<bool> closed_{false};
  std::atomic<bool> connected_{false};
};

}  // namespace cindra
