#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>

#include "cindra_core/source/kcp/CindraKcp.h"
#include "platform/net/web_socket_client.h"
#include "sdk/MirelRtcRoom/signal/CindraQUIC.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelTransportDelegate.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalOptions.h"

// The signal channel's one text-message socket over a WebSocket (type 0), QUIC (1) or KCP (other),
// chosen once at creation. Created, opened and closed on the main queue by the channel; sends may
// come from any thread. Carrier events go straight to the delegate on the carrier's thread (main
// for WebSocket and KCP, the QUIC connection's thread for QUIC); no queue hop is added here.
class RtcSignalChannelTransport : public platform::net::WebSocketDelegate,
                                  public CindraQUICDelegate,
                                  public CindraKcpDelegate,
                                  public std::enable_shared_from_this<RtcSignalChannelTransport> {
 public:
  // Domain of the failures the transport itself reports (the carrier could not start).
  static constexpr const char* kErrorDomain = "RtcSignalChannelTransport";
  static constexpr int64_t kErrorNoCarrier = -1;     // no socket for this carrier type
  static constexpr int64_t kErrorConnectRefused = -2;  // the socket refused the URL (no host or port)
  static constexpr int64_t kErrorNoKcpKeys = -3;       // no (or no valid) KCP envelope keys
  static constexpr int64_t kErrorTooLarge = -4;        // a text larger than its carrier can take
  static constexpr int64_t kErrorNotSent = -5;         // the carrier refused the text (closed, not open)
  static constexpr const char* kKcpFailureDomain = "timeout";
  static constexpr int64_t kKcpFailureCode = 401;
  static constexpr const char* kSubprotocol = "janus-protocol";
  static constexpr const char* kCarrierProtocol = "mrtc-protocol";

  static std::shared_ptr<RtcSignalChannelTransport> initSignalChanelTransport(const RtcSignalOptions& options);
  ~RtcSignalChannelTransport() override;

  void open();
  void sendString(const std::string& text, platform::Error* error);
  void close();

  // Each query item's value under its name; a later item replaces an earlier one, items without a
  // value are left out. An empty object for a URL without a query (or not a URL).
  static Json::Value parseURLParams(const std::string& url);

  void setDelegate(std::weak_ptr<RtcSignalChannelTransportDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<RtcSignalChannelTransportDelegate> delegate() const { return delegate_.lock(); }
  const RtcSignalOptions& options() const { return options_; }
  bool isWebSocket() const { return isWebSocket_; }
  bool isQuicSocket() const { return isQuicSocket_; }
  bool isHookSetup() const { return isHookSetup_; }
  std::shared_ptr<platform::net::WebSocketClient> webSocket() const { return webSocket_; }
  std::shared_ptr<CindraQUIC> quicSocket() const { return quicSocket_; }
  std::shared_ptr<CindraKcp> kcpSocket() const { return kcpSocket_; }

  // WebSocket events.
  void webSocketDidOpen() override;
  void webSocketDidFail(const platform::Error& error) override;
  void webSocketDidReceiveMessage(const std::string& text) override;
  void webSocketDidClose(int code, const std::string& reason, bool wasClean) override;
  // QUIC events.
  void onOpen(CindraQUIC* socket) override;
  void onClose(CindraQUIC* socket) override;
  void onConnectTimeout(CindraQUIC* socket) override;
  void onIdleTimeout(CindraQUIC* socket) override;
  void onMessage(CindraQUIC* socket, const std::string& message) override;
  // KCP events.
  void onKcpMessage(CindraKcp* socket, const std::string& message) override;
  void onKcpOpen(CindraKcp* socket) override;
  void onKcpClose(CindraKcp* socket) override;
  void onKcpConnectTimeout(CindraKcp* socket) override;
  void onKcpIdleTimeout(CindraKcp* socket) override;

 private:
  explicit RtcSignalChannelTransport(const RtcSignalOptions& options);
  void makeCarrier();
  void reportFailure(const std::string& domain, int64_t code, const std::string& description);
  std::string withUrlInfo(const std::string& text) const;

  std::weak_ptr<RtcSignalChannelTransportDelegate> delegate_;
  std::shared_ptr<platform::net::WebSocketClient> webSocket_;
  std::shared_ptr<CindraQUIC> quicSocket_;
  std::shared_ptr<CindraKcp> kcpSocket_;
  const RtcSignalOptions options_;
  bool isWebSocket_ = false;
  std::atomic<bool> isHookSetup_{false};
  bool isQuicSocket_ = false;
};
