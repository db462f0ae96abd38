/*
 * Adapts the cindra QUIC socket to the signalling layer's own CindraQUIC interface. Calls pass
 * straight down to the wrapped socket; its events come back to the carrier, which forwards them
 * with itself as the sender, so the delegate never sees the inner socket. install() registers
 * make() with the carrier factory and has to run before the factory can build these carriers.
 */
#include "sdk/MirelRtcRoom/signal/CindraQUICCarrier.h"

#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"

std::shared_ptr<CindraQUIC> CindraQUICCarrier::make(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                                    const std::string& proto) {
  auto carrier = std::make_shared<CindraQUICCarrier>();
  carrier->socket_ = cindra::CindraQUIC::init(connectTimeoutMs, idleTimeoutMs, proto);
  // Set after make_shared, as a weak_ptr needs an existing shared owner; being weak, it creates no
  // ownership cycle between carrier and socket.
  carrier->socket_->setDelegate(std::weak_ptr<cindra::CindraQUICDelegate>(carrier));
  return carrier;
}

CindraQUICCarrier::~CindraQUICCarrier() {
  if (socket_) socket_->close();
}

void CindraQUICCarrier::install() { RtcSignalCarrierFactory::setQuicMaker(&CindraQUICCarrier::make); }

bool CindraQUICCarrier::connect(const std::string& host, int32_t port) { return socket_->connect(host, port); }
bool CindraQUICCarrier::send(const std::string& text) { return socket_->send(text); }
bool CindraQUICCarrier::close() { return socket_->close(); }

void CindraQUICCarrier::setDelegate(std::weak_ptr<::CindraQUICDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

// The lock covers just the promotion to a shared_ptr. Callbacks then run without the mutex, so a
// delegate may call setDelegate() from inside an event, and it stays alive until the call returns.
std::shared_ptr<::CindraQUICDelegate> CindraQUICCarrier::delegate() {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

// With no delegate set, or one already destroyed, the event is dropped; the other handlers follow
// the same pattern.
void CindraQUICCarrier::onOpen(cindra::CindraQUIC*) {
  if (auto d = delegate()) d->onOpen(this);
}
void CindraQUICCarrier::onClose(cindra::CindraQUIC*) {
  if (auto d = delegate()) d->onClose(this);
}
void CindraQUICCarrier::onConnectTimeout(cindra::CindraQUIC*) {
  if (auto d = delegate()) d->onConnectTimeout(this);
}
void CindraQUICCarrier::onIdleTimeout(cindra::CindraQUIC*) {
  if (auto d = delegate()) d->onIdleTimeout(this);
}
void CindraQUICCarrier::onMessage(cindra::CindraQUIC*, const std::string& message) {
  if (auto d = delegate()) d->onMessage(this, message);
}
