#include "cindra_core/source/kcp/CindraKcp.h"

#include <functional>
#include <mutex>

#include "cindra_core/depends/kcp/skcp.h"
#include "cindra_core/source/kcp/CindraKcpMainQueue.h"
#include "cindra_core/source/kcp/skcp_envelope.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

std::mutex g_default_mutex;
std::shared_ptr<CindraKcpQueue> g_default_queue;

constexpr int64_t kPollIntervalMs = 20;

// Runs its step once: when called, or else when dropped uncalled (a queue destroyed with the block
// still in it).
class RunOnce {
 public:
  explicit RunOnce(std::function<void()> step) : step_(std::move(step)) {}
  ~RunOnce() { operator()(); }
  void operator()() {
    auto step = std::move(step_);
    step_ = nullptr;
    if (step) step();
  }

 private:
  std::function<void()> step_;
};

}  // namespace

std::shared_ptr<CindraKcp> CindraKcp::init(int64_t connectTimeoutMs, int64_t idleTimeoutMs, const std::string& proto,
                                           std::shared_ptr<CindraKcpQueue> queue) {
  if (!queue) {
    std::lock_guard<std::mutex> lock(g_default_mutex);
    queue = g_default_queue;
  }
  if (!queue) queue = std::make_shared<CindraKcpMainQueue>();
  std::shared_ptr<CindraKcp> socket(new CindraKcp(connectTimeoutMs, idleTimeoutMs, proto, queue));
  std::weak_ptr<CindraKcp> weak = socket;
  queue->async([weak] {
    if (auto s = weak.lock()) s->poll();
  });
  return socket;
}

void CindraKcp::setDefaultQueue(std::shared_ptr<CindraKcpQueue> queue) {
  std::lock_guard<std::mutex> lock(g_default_mutex);
  g_default_queue = std::move(queue);
}

bool CindraKcp::setEnvelopeKeys(const std::vector<std::string>& keys) { return skcp_set_envelope_keys(keys); }

CindraKcp::CindraKcp(int64_t connectTimeoutMs, int64_t idleTimeoutMs, std::string proto,
                     std::shared_ptr<CindraKcpQueue> queue)
    : connectTimeoutMS_(connectTimeoutMs),
      idleTimeoutMS_(idleTimeoutMs),
      proto_(std::move(proto)),
      queue_(std::move(queue)),
      conn_(std::make_unique<FRTCConnection>()) {
  conversationId_ = skcp_new_conversation_id();
  conn_->conversation_id = conversationId_;
}

CindraKcp::~CindraKcp() {
  // Only reached after close released the session (it holds the socket until then), or when the
  // socket never connected.
  if (conn_ && conn_->holder) uninit_context(conn_.get());
}

bool CindraKcp::connect(const std::string& url, int32_t port) {
  if (url.empty() || port == 0 || proto_.empty() || closed_) return false;
  if (!skcp_envelope_keys_ready()) {
    CINDRA_LOG(CINDRA_LOG_ERROR, "[skcp] envelope keys are not configured");
    return false;
  }
  // The signalling layer connects a socket once; a second call would leak the first session.
  if (connecting_.exchange(true)) return false;
  auto self = shared_from_this();
  queue_->async([self, url] {
    if (!self->conn_ || self->closed_) return;
    auto queue = self->queue_;
    skcp_connect(self->conn_.get(), url.c_str(), &CindraKcp::bridge, self, [queue] { return queue->nowMs(); });
  });
  return true;
}

bool CindraKcp::send(const std::string& text) {
  if (closed_ || !open_) return false;
  // The text up to its first zero byte, as a C string would be.
  size_t len = text.find('\0');
  if (len == std::string::npos) len = text.size();
  if (len == 0 || len > kSkcpMaxPayload) {
    CINDRA_LOG(CINDRA_LOG_WARN, "[skcp] send refused, text length %zu (1 to %zu)", len, kSkcpMaxPayload);
    return false;
  }
  auto self = shared_from_this();
  queue_->async([self, payload = text.substr(0, len)] {
    if (!self->conn_) return;
    if (SkcpSession* s = skcp_session(self->conn_.get())) skcp_send_envelope(s, payload.data(), payload.size());
  });
  return true;
}

bool CindraKcp::close() {
  if (closed_.exchange(true)) return false;
  open_ = false;
  // The session holds the socket until the close runs: it must run even if the queue never gets to it.
  auto self = shared_from_this();
  auto step = std::make_shared<RunOnce>([self] { self->closeNow(); });
  queue_->async([step] { (*step)(); });
  return true;
}

void CindraKcp::closeNow() {
  if (!conn_) return;
  std::unique_ptr<FRTCConnection> record = std::move(conn_);  // the poll stops with it
  uninit_context(record.get());
}

void CindraKcp::bridge(uint32_t event, uint32_t code, const char* text, void* owner) {
  if (event == SKCP_EV_RELEASED || !owner) return;  // the session has let go of the socket
  static_cast<CindraKcp*>(owner)->eventCallback(event, code, text);
}

void CindraKcp::eventCallback(uint32_t what, uint32_t code, const char* msg) {
  if (!conn_) {
    CINDRA_LOG(CINDRA_LOG_INFO, "skcpCallback conn = null warning!");
    return;
  }
  if (closed_) return;  // a closed socket ignores whatever is still in flight
  auto delegate = delegate_.lock();
  switch (what) {
    case SKCP_EV_OPEN:
      CINDRA_LOG(CINDRA_LOG_INFO, "skcpCallback->onOpen, len:%d, msg:%s", static_cast<int>(code), msg);
      open_ = !closed_;
      if (delegate) delegate->onKcpOpen(this);
      break;
    case SKCP_EV_CLOSED:
      CINDRA_LOG(CINDRA_LOG_INFO, "skcpCallback->onClosed, len:%d, msg:%s", static_cast<int>(code), msg);
      close();
      if (delegate) delegate->onKcpClose(this);
      break;
    case SKCP_EV_FAIL:
      CINDRA_LOG(CINDRA_LOG_INFO, "skcpCallback->onFail, len:%d, msg:%s", static_cast<int>(code), msg);
      close();
      if (delegate) delegate->onKcpConnectTimeout(this);
      break;
    case SKCP_EV_MESSAGE:
      if (delegate) delegate->onKcpMessage(this, std::string(msg, code));
      break;
    default:
      break;
  }
}

void CindraKcp::poll() {
  if (!conn_) return;  // closed: the chain ends
  if (conn_->holder) skcp_poll(conn_.get());
  std::weak_ptr<CindraKcp> weak = weak_from_this();
  queue_->after(kPollIntervalMs, [weak] {
    if (auto s = weak.lock()) s->poll();
  });
}
