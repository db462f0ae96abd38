#include "cindra_core/source/lastmile/lastmile_probe.h"

#include <memory>
#include <mutex>

#include "cindra_core/source/lastmile/EventClient.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

std::mutex g_mutex;
std::unique_ptr<EventClient> g_client;

}  // namespace

EventClient::EventClient() : engine(std::make_shared<EventEngine>()) {
  cindra_log(CINDRA_LOG_NOTICE, "[eventclient]");
}

EventClient::~EventClient() {
  cindra_log(CINDRA_LOG_NOTICE, "[ping] eventclient release");
  test.reset();
  engine.reset();
}

int lastmile_start_test(void* user, const char* host, int32_t port, uint32_t uplink_kbps, uint32_t downlink_kbps,
                        uint64_t token, LastmileResultCallback callback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_client) return 0;
  g_client = std::make_unique<EventClient>();
  g_client->test = std::make_unique<LastmileTest>(g_client->engine, uplink_kbps, downlink_kbps, token, user);
  g_client->test->set_callback(callback);
  g_client->test->start_test(host ? host : "", port);
  return 0;
}

void lastmile_stop_test() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_client) return;
  if (g_client->test) g_client->test->stop_test();
  g_client.reset();
}
