/*
 * Makes signalling sockets on request: QUIC through a replaceable maker kept in one mutex-guarded
 * slot for the whole process, KCP directly through CindraKcp.
 */
#include "sdk/MirelRtcRoom/signal/RtcSignalCarrierFactory.h"

#include <mutex>

#include "cindra_core/source/kcp/CindraKcp.h"

namespace {

std::mutex g_mutex;
RtcSignalCarrierFactory::QuicMaker g_quic_maker;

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
    // Copied under the lock and called after it is released, so a slow maker blocks nobody and one
    // that calls setQuicMaker itself does not deadlock on this non-recursive mutex.
    maker = g_quic_maker;
  }
  return maker ? maker(connectTimeoutMs, idleTimeoutMs, proto) : nullptr;
}

std::shared_ptr<CindraKcp> RtcSignalCarrierFactory::makeKcp(int64_t connectTimeoutMs, int64_t idleTimeoutMs,
                                                            const std::string& proto) {
  // The socket's own default queue is the main queue, where the transport expects its events.
  return CindraKcp::init(connectTimeoutMs, idleTimeoutMs, proto);
}
