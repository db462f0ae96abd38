#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "cindra_core/source/quic/CindraQUIC.h"
#include "sdk/MirelRtcRoom/signal/CindraQUIC.h"

// The signalling transport's QUIC carrier backed by the support library's QUIC socket. Events pass
// through unchanged, on the connection's own thread.
class CindraQUICCarrier : public CindraQUIC,
                          public cindra::CindraQUICDelegate,
                          public std::enable_shared_from_this<CindraQUICCarrier> {
 public:
  static std::shared_ptr<CindraQUIC> make(int64_t connectTimeoutMs, int64_t idleTimeoutMs, const std::string& proto);
  // Installs make() as the carrier factory's QUIC maker.
  static void install();
  // The socket keeps itself until it is closed: a carrier that goes closes it.
  ~CindraQUICCarrier() override;

  bool connect(const std::string& host, int32_t port) override;
  bool send(const std::string& text) override;
  bool close() override;
  void setDelegate(std::weak_ptr<::CindraQUICDelegate> delegate) override;

  void onOpen(cindra::CindraQUIC* socket) override;
  void onClose(cindra::CindraQUIC* socket) override;
  void onConnectTimeout(cindra::CindraQUIC* socket) override;
  void onIdleTimeout(cindra::CindraQUIC* socket) override;
  void onMessage(cindra::CindraQUIC* socket, const std::string& message) override;

 private:
  std::shared_ptr<::CindraQUICDelegate> delegate();

  std::shared_ptr<cindra::CindraQUIC> socket_;
  std::mutex mutex_;
  std::weak_ptr<::CindraQUICDelegate> delegate_;
};
