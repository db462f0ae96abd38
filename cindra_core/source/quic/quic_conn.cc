#include "cindra_core/source/quic/quic_conn.h"

#include <arpa/inet.h>
#include <event2/event.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "cindra_core/source/dns/dns_cache.h"
#include "cindra_core/source/event/event_engine.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/quic/quic_conn_context.h"
#include "cindra_core/source/quic/quic_conn_engine.h"

namespace cindra::quic {

QUICConn::QUICConn(uint32_t connect_timeout_ms, uint32_t idle_timeout_ms)
    : ctx_(std::make_shared<QuicConnContext>()) {
  ctx_->connect_timeout_ms = connect_timeout_ms;
  ctx_->idle_timeout_ms = idle_timeout_ms;
}

QUICConn::~QUICConn() {
  if (!destroyed_) destroy();
}

void QUICConn::setCallback(QuicConnCallback callback, void* user) {
  cindra_log(CINDRA_LOG_INFO, "setCallback, func:%p, data:%p", reinterpret_cast<void*>(callback), user);
  ctx_->callback = callback;
  ctx_->user = user;
}

void QUICConn::set_ca_file(const std::string& path) { QuicEngine::set_ca_file(path); }

namespace {

bool IsIpLiteral(const std::string& host) {
  in_addr a4;
  in6_addr a6;
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

int OpenSocket(QuicConnContext* c) {
  if (c->fd >= 0) close(c->fd);
  c->fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (c->fd < 0) return -1;
  fcntl(c->fd, F_SETFL, fcntl(c->fd, F_GETFL) | O_NONBLOCK);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (bind(c->fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    cindra_log(CINDRA_LOG_NOTICE, "Cannot bind");
    close(c->fd);
    c->fd = -1;
    return -1;
  }
  int size = 1048576;
  if (setsockopt(c->fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
      setsockopt(c->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
    cindra_log(CINDRA_LOG_NOTICE, "setsockopt failed, errno: %d", errno);
  }
  socklen_t len = sizeof c->local;
  getsockname(c->fd, reinterpret_cast<sockaddr*>(&c->local), &len);
  return 0;
}

void ThreadMain(std::shared_ptr<QuicConnContext> c) {
  if (!c->stop) {
    int rc = QuicEngine::Start(c.get());
    if (rc != 0) {
      cindra_log(CINDRA_LOG_NOTICE, "_do_connect failed, ret:%d", rc);
    } else {
      event_base_loop(c->base, EVLOOP_NO_EXIT_ON_EMPTY);
    }
  }
  std::unique_lock<std::mutex> lock(c->life_mutex);
  if (c->stop) {
    lock.unlock();
    QuicEngine::Free(c.get(), /*graceful=*/true);
  } else {
    c->set(kFlagThreadEnded);
  }
}

}  // namespace

int QUICConn::connect(const std::string& host, uint16_t port, const std::string& proto) {
  QuicConnContext* c = ctx_.get();
  cindra_log(CINDRA_LOG_INFO, "connect, host:%s, port:%d, proto:%s", host.c_str(), port, proto.c_str());
  c->proto = proto.substr(0, 127);
  c->host = host.substr(0, 127);
  c->port = port;
  if (IsIpLiteral(c->host)) c->ip = c->host;
  EventEngine::use_threads();
  if (OpenSocket(c) != 0 || !QuicEngine::CreateEvents(c)) {
    // The caller reports it (it may hold its own lock here).
    cindra_log(CINDRA_LOG_NOTICE, "socket or event loop failed");
    c->finished = true;
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(c->life_mutex);
    c->thread_started = true;
  }
  std::thread(ThreadMain, ctx_).detach();
  return 0;
}

int QUICConn::quic_client_send(const uint8_t* data, size_t size) {
  QuicConnContext* c = ctx_.get();
  if (!data || size == 0) {
    cindra_log(CINDRA_LOG_INFO, " send failed, payload is NULL or size is 0");
    return -1;
  }
  if (c->stop) {
    cindra_log(CINDRA_LOG_INFO, " send failed, connection is recv stop!");
    return -1;
  }
  if (c->has(kFlagClosed) || c->has(kFlagThreadEnded)) {
    cindra_log(CINDRA_LOG_INFO, " send failed, connection is closed");
    return -1;
  }
  auto frame = BuildFrame(data, size);
  if (!frame) {
    cindra_log(CINDRA_LOG_NOTICE, " send failed, message of %zu bytes does not fit a frame", size);
    return -1;
  }
  size_t total = c->queue.Enqueue(std::move(*frame));
  if (total > kQueueWarnBytes) {
    cindra_log(CINDRA_LOG_NOTICE, "quic_client_send, padding msg too large, conn_flags:%d, size:%u",
               static_cast<int>(c->flags.load()), static_cast<unsigned>(total));
  }
  if (!c->has(kFlagConnected)) {
    cindra_log(CINDRA_LOG_INFO, "quic_client_send, not connected yet, queued");
  } else {
    QuicEngine::Poke(c, /*clean=*/false);
  }
  return 0;
}

void QUICConn::stop() {
  QuicConnContext* c = ctx_.get();
  cindra_log(CINDRA_LOG_INFO, "stop signal recv!");
  c->stop = true;
  c->set(kFlagStopRequested);
  QuicEngine::Poke(c, /*clean=*/true);
}

int QUICConn::destroy() {
  destroyed_ = true;
  QuicConnContext* c = ctx_.get();
  cindra_log(CINDRA_LOG_INFO, "QUICConn::destroy flags:%u, pthis:%p", c->flags.load(), static_cast<void*>(this));
  std::unique_lock<std::mutex> lock(c->life_mutex);
  if (!c->thread_started || c->has(kFlagThreadEnded)) {
    c->stop = true;
    lock.unlock();
    QuicEngine::Free(c, /*graceful=*/false);
    return 1;
  }
  // Set under the lock so that the thread, ending now or later, sees it and frees the connection.
  c->stop = true;
  lock.unlock();
  stop();
  return 0;
}

}  // namespace cindra::quic
