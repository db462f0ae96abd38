#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/room/RoomdSignalCore.h"

// The listening side of roomd: one port for WebSocket ("janus-protocol") and plain HTTP, with TLS
// when a certificate is given. Everything runs on one network thread, the signalling core included.
class RoomdServer {
 public:
  struct Options {
    std::string listen = "127.0.0.1";
    uint16_t port = 0;
    std::string tlsCert;
    std::string tlsKey;
    RoomdSignalCore::Config core;
    size_t maxHttpBody = 8 * 1024 * 1024;
    // The same dialect over QUIC on a UDP port of its own, with the certificate above: -1 off, 0 any port.
    int quicPort = -1;
    // The same dialect over KCP on UDP: -1 off, 0 any port; needs the ten envelope keys of the clients.
    int kcpPort = -1;
    std::vector<std::string> kcpEnvelopeKeys;
  };
  struct HttpRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
  };
  struct HttpResponse {
    int status = 404;
    std::string contentType = "text/plain";
    std::string body;
  };
  using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

  static constexpr const char* kSubprotocol = "janus-protocol";

  explicit RoomdServer(Options options, std::shared_ptr<RoomMediaPlane> media = nullptr);
  ~RoomdServer();
  RoomdServer(const RoomdServer&) = delete;
  RoomdServer& operator=(const RoomdServer&) = delete;

  // Plain HTTP requests (not upgrades) go here; called on the network thread. Set before start.
  void setHttpHandler(HttpHandler handler);
  // Binds and starts the network thread; false with a reason when it cannot.
  bool start(std::string* error);
  void stop();
  uint16_t port() const;
  // 0 when QUIC is off.
  uint16_t quicPort() const;
  uint16_t kcpPort() const;
  // Runs the block on the network thread and waits for it.
  void runSync(const std::function<void(RoomdSignalCore&)>& block);

  // Opaque; public only so the connection classes of the source can name it.
  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
