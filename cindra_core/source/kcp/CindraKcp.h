#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/kcp/CindraKcpQueue.h"

class CindraKcp;
struct FRTCConnection;

// Events of a KCP signalling socket, all on the socket's queue. Every method is optional.
class CindraKcpDelegate {
 public:
  virtual ~CindraKcpDelegate() = default;
  virtual void onKcpMessage(CindraKcp* socket, const std::string& message) {}
  virtual void onKcpOpen(CindraKcp* socket) {}
  // The connection closed; the socket has already closed itself.
  virtual void onKcpClose(CindraKcp* socket) {}
  // Any connection failure, a connect time-out included; the socket has already closed itself.
  virtual void onKcpConnectTimeout(CindraKcp* socket) {}
  // Declared for symmetry with the QUIC socket; this socket never reports an idle time-out.
  virtual void onKcpIdleTimeout(CindraKcp* socket) {}
};

// The KCP-over-UDP signalling socket. Lives on its queue (the main queue): the public methods check
// their arguments on the caller's thread and run their work there; a 20 ms poll runs there too, from
// creation until close. Between connect and the release at close the session holds the socket.
class CindraKcp : public std::enable_shared_from_this<CindraKcp> {
 public:
  // queue: where the socket runs; when null the process default (setDefaultQueue), else the
  // platform main queue.
  static std::shared_ptr<CindraKcp> init(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                         const std::string& proto,
                                         std::shared_ptr<CindraKcpQueue> queue = nullptr);
  static void setDefaultQueue(std::shared_ptr<CindraKcpQueue> queue);
  // The ten envelope keys shared with the signalling server; connect refuses until they are set.
  static bool setEnvelopeKeys(const std::vector<std::string>& keys);

  ~CindraKcp();

  // url: the signalling URL ("udp://host:port/..."), handed to the connection manager as it is.
  bool connect(const std::string& url, int32_t port);
  // false when closed, not yet open (a text sent before the open event would be lost), or when the
  // text does not fit one envelope (empty or over 6078 bytes).
  bool send(const std::string& text);
  bool close();

  void setDelegate(std::weak_ptr<CindraKcpDelegate> delegate) { delegate_ = std::move(delegate); }
  std::weak_ptr<CindraKcpDelegate> delegate() const { return delegate_; }
  int64_t connectTimeoutMS() const { return connectTimeoutMS_; }
  int64_t idleTimeoutMS() const { return idleTimeoutMS_; }
  const std::string& proto() const { return proto_; }
  int32_t conversationId() const { return conversationId_; }
  bool isOpen() const { return open_; }

  // Core events (on the queue): 0 open, 2 closed, 3 failed, 100 message.
  void eventCallback(uint32_t what, uint32_t code, const char* msg);
  void poll();

 private:
  CindraKcp(int64_t connectTimeoutMs, int64_t idleTimeoutMs, std::string proto,
            std::shared_ptr<CindraKcpQueue> queue);
  void closeNow();
  static void bridge(uint32_t event, uint32_t code, const char* text, void* owner);

  std::weak_ptr<CindraKcpDelegate> delegate_;
  const int64_t connectTimeoutMS_;
  const int64_t idleTimeoutMS_;
  const std::string proto_;
  std::shared_ptr<CindraKcpQueue> queue_;
  std::unique_ptr<FRTCConnection> conn_;  // touched on the queue only
  int32_t conversationId_ = 0;
  std::atomic<bool> closed_{false};
  std::atomic<bool> open_{false};
  std::atomic<bool> connecting_{false};
};
