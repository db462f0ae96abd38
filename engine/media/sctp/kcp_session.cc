#include "engine/media/sctp/kcp_session.h"

#include <mutex>

namespace cricket {
namespace {

std::mutex g_factory_mutex;
KcpSessionFactory& Factory() {
  static auto* factory = new KcpSessionFactory();
  return *factory;
}

}  // namespace

void SetKcpSessionFactory(KcpSessionFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  Factory() = std::move(factory);
}

std::unique_ptr<KcpSession> CreateKcpSession(uint32_t conv, KcpSession::Output output) {
  KcpSessionFactory factory;
  {
    std::lock_guard<std::mutex> lock(g_factory_mutex);
    factory = Factory();
  }
  if (!factory) return nullptr;
  return factory(conv, std::move(output));
}

}  // namespace cricket
