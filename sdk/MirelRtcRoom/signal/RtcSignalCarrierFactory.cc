#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"

#include <chrono>
#include <mutex>

#include "cindra_core/source/kcp/CindraKcp.h"
#include "platform/dispatch/dispatch_queue.h"

namespace {

std::mutex g_mutex;
RtcSignalCarrierFactory::QuicMaker g_quic_maker;

// The KCP socket's queue: the main queue, timed by the clock current when the socket is made.
class KcpMainQueue : public CindraKcpQueue {
 public:
  KcpMainQueue() : clock_(platform::dispatch::CurrentClock()) {}
  void async(std::function<void()> block) override {
    platform::dispatch::DispatchQueue::Main()->Async(std::move(block));
  }
  void after(int64_t delay_ms, std::function<void()> block) override {
    platform::dispatch::DispatchQueue::Main()->AsyncAfter(std::chrono::milliseconds(delay_ms),
                                                          std::move(block));
  }
  int64_t nowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now()).count();
  }

 private:
  std::shared_ptr<platform::dispatch::Clock> clock_;
};

}  // namespace

void RtcSignalCarrierFactory::setQuicMaker(QuicMaker maker) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_quic_maker = std::move(maker);
}

std::shared_ptr<CindraQUIC> RtcSignalCarrierFactory::makeQuic(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                                              const std::string& proto) {
  QuicMaker maker;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    maker = g_quic_maker;
  }
  return maker ? maker(connectTimeoutMs, idleTimeoutMs, proto) : nullptr;
}

std::shared_ptr<CindraKcp> RtcSignalCarrierFactory::makeKcp(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                                            const std::string& proto) {
  return CindraKcp::init(connectTimeoutMs, idleTimeoutMs, proto, std::make_shared<KcpMainQueue>());
}
