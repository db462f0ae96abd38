/*
 * Moves log uploads onto one serial queue, where each task picks its URL and runs the blocking
 * HTTP post.
 */
#include "cindra_core/source/httppost/CindraHttpPostLog.h"

#include <memory>

#include "cindra_core/source/httppost/mrtc_http_post.h"
#include "platform/dispatch/dispatch_queue.h"

namespace {

std::shared_ptr<platform::dispatch::DispatchQueue> Queue() {
  static auto queue = platform::dispatch::DispatchQueue::CreateSerial("cindra.httppost");
  return queue;
}

}  // namespace

void CindraHttpPostLog::postLog(const std::string& appId, const std::string& roomName, const std::string& userId,
                                const std::string& module) {
  postLog(appId, roomName, userId, module, "");
}

void CindraHttpPostLog::postLog(const std::string& appId, const std::string& roomName, const std::string& userId,
                                const std::string& module, const std::string& endpoint) {
  // Captured by value: the task may run after the caller's strings are gone.
  Queue()->Async([appId, roomName, userId, module, endpoint] {
    mgpost("post log only in debug environment");
    // An empty or rejected endpoint falls back to the process-wide URL.
    auto base = endpoint.empty() ? std::nullopt : mrtc_http_post_endpoint(endpoint);
    const std::string url = base ? *base + "/upload" : mrtc_http_post_url();
    mrtc_http_post_req_to(url, "ios", 0, appId.c_str(), roomName.c_str(), userId.c_str(), module.c_str());
  });
}

// On a serial queue an empty synchronous task returns only after the earlier ones have finished.
void CindraHttpPostLog::drain() { Queue()->Sync([] {}); }
