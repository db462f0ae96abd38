#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/error.h"

namespace platform::net {

// Events of a WebSocketClient. They arrive on the client's event queue (see setEventQueue).
class WebSocketDelegate {
 public:
  virtual ~WebSocketDelegate() = default;
  virtual void webSocketDidOpen() = 0;
  // A refused upgrade carries the HTTP status in userInfo["HTTPResponseStatusCode"].
  virtual void webSocketDidFail(const Error& error) = 0;
  virtual void webSocketDidReceiveMessage(const std::string& text) = 0;
  virtual void webSocketDidClose(int code, const std::string& reason, bool wasClean) = 0;
};

struct WebSocketOptions {
  std::vector<std::string> subprotocols;
  // Extra trust anchors (PEM) besides the system store, e.g. a test CA.
  std::string caFile;
  int connectTimeoutMs = 10000;
};

// Posts a block to the queue on which delegate events must run.
using EventQueue = std::function<void(std::function<void()>)>;

// A text WebSocket client (ws:// and wss://). wss verifies the server certificate chain and host name.
// Network I/O runs on a thread of its own; every delegate call goes through the event queue.
// Thread-safe; the delegate is held weakly.
class WebSocketClient : public std::enable_shared_from_this<WebSocketClient> {
 public:
  enum class ReadyState { kConnecting, kOpen, kClosing, kClosed };

  static constexpr const char* kErrorDomain = "WebSocketErrorDomain";
  static constexpr const char* kHttpStatusKey = "HTTPResponseStatusCode";

  static std::shared_ptr<WebSocketClient> Create(const std::string& url, WebSocketOptions options);
  // Queue used when none is set: the process-wide default (see SetDefaultEventQueue), else inline.
  static void SetDefaultEventQueue(EventQueue queue);
  // Extra trust anchors for every client that sets none itself.
  static void SetDefaultCaFile(const std::string& path);

  virtual ~WebSocketClient() = default;

  virtual void setDelegate(std::weak_ptr<WebSocketDelegate> delegate) = 0;
  virtual void setEventQueue(EventQueue queue) = 0;
  virtual void open() = 0;
  // False with `error` filled when the socket is not open.
  virtual bool sendString(const std::string& text, Error* error) = 0;
  virtual void close() = 0;
  virtual ReadyState readyState() const = 0;
  virtual const std::string& url() const = 0;
  // The subprotocol the server chose, empty until open.
  virtual std::string protocol() const = 0;
};

}  // namespace platform::net
