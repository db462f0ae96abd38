#include "cindra_core/source/quic/CindraQUIC.h"

#include "cindra_core/source/event/event_engine.h"
#include "cindra_core/source/log/cindra_log.h"

namespace cindra {

std::shared_ptr<CindraQUIC> CindraQUIC::init(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                             const std::string& proto) {
  static std::once_flag once;
  std::call_once(once, [] {
    EventEngine::use_threads();
    cindra_nslog("CindraQUIC use_pthreads!");
  });
  return std::shared_ptr<CindraQUIC>(new CindraQUIC(connectTimeoutMs, idleTimeoutMs, proto));
}

CindraQUIC::CindraQUIC(int64_t connectTimeoutMs, int64_t idleTimeoutMs, std::string proto)
    : conn_(std::make_unique<quic::QUICConn>(static_cast<uint32_t>(connectTimeoutMs),
                                             static_cast<uint32_t>(idleTimeoutMs))),
      connectTimeoutMS_(connectTimeoutMs),
      idleTimeoutMS_(idleTimeoutMs),
      proto_(std::move(proto)) {
  conn_->setCallback(&CindraQUIC::connCallback, this);
}

CindraQUIC::~CindraQUIC() {
  cindra_nslog("CindraQUIC dealloc!");
  // Never connected, or released already: nothing runs for this socket any more.
  if (conn_) {
    conn_->setCallback(nullptr, nullptr);
    conn_->destroy();
  }
}

void CindraQUIC::setDelegate(std::weak_ptr<CindraQUICDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<CindraQUICDelegate> CindraQUIC::delegate() {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

bool CindraQUIC::connect(const std::string& host, int32_t port) {
  int rc;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (host.empty() || port <= 0 || port > 65535 || proto_.empty() || !conn_ || closed_ || connected_) return false;
    connected_ = true;
    self_ = shared_from_this();
    rc = conn_->connect(host, static_cast<uint16_t>(port), proto_);
  }
  // No socket or event loop: told after the lock, which the delegate lookup takes too.
  if (rc != 0) connCallback(quic::kQuicEventFailed, quic::kQuicFailConnection, "socket or event loop failed", this);
  return true;
}

bool CindraQUIC::send(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!conn_ || closed_) return false;
  return conn_->quic_client_send(reinterpret_cast<const uint8_t*>(text.data()), text.size()) == 0;
}

bool CindraQUIC::close() {
  auto keep = shared_from_this();  // the released event may drop the last other reference
  std::unique_ptr<quic::QUICConn> conn;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!conn_ || closed_) return false;
    closed_ = true;
    conn = std::move(conn_);
  }
  conn->stop();
  if (!connected_) conn->setCallback(nullptr, nullptr);
  conn->destroy();
  return true;
}

void CindraQUIC::connCallback(uint32_t event, uint32_t value, const char* text, void* user) {
  auto* self = static_cast<CindraQUIC*>(user);
  if (event == quic::kQuicEventReleased) {
    std::shared_ptr<CindraQUIC> drop;
    std::lock_guard<std::mutex> lock(self->mutex_);
    drop = std::move(self->self_);
    return;  // `drop` may end the socket here; nothing of it is touched after
  }
  if (self->closed_) {
    cindra_log(CINDRA_LOG_INFO, "connCallback conn = null warning!");
    return;
  }
  auto d = self->delegate();
  cindra_log(CINDRA_LOG_INFO, "connCallback event:%u, value:%u", event, value);
  if (!d) return;
  switch (event) {
    case quic::kQuicEventOpen:
      d->onOpen(self);
      break;
    case quic::kQuicEventClosed:
      d->onClose(self);
      break;
    case quic::kQuicEventFailed:
      if (value == quic::kQuicFailIdle) d->onIdleTimeout(self);
      else d->onConnectTimeout(self);
      break;
    case quic::kQuicEventMessage:
      d->onMessage(self, std::string(text, value));
      break;
    default:
      break;
  }
}

}  // namespace cindra
