/*
 * Holds the SSRCs waiting for a one-time clear, and a process-wide clock offset obtained over
 * SNTP. A sync looks at the stored offset, takes the server lock, resolves the host if needed,
 * performs one exchange and publishes the result in an atomic that readers load without locking.
 * The clear list has a mutex of its own, so a slow exchange does not hold it up.
 */
#include "engine/rtc_base/native_setting.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/sntp_client.h"
#include "platform/dispatch/clock.h"

namespace webrtc {
namespace {

constexpr int kSntpTimeoutMs = 200;

std::atomic<int64_t> g_ntp_offset_ms{-1};

// The server and its resolved address, kept for the process once resolved.
struct NtpServer {
  std::mutex mutex;  // serialises exchanges that do not come through NativeSetting
  std::string host = kDefaultNtpServerHost;
  uint16_t port = kDefaultNtpServerPort;
  sockaddr_in address{};
};

NtpServer& Server() {
  static auto* server = new NtpServer;
  return *server;
}

int64_t WallMs() { return platform::dispatch::RealClock()->WallTimeMillis(); }

// The caller holds `s.mutex`. On failure the address is zeroed, and its zero port makes the next
// sync resolve again.
bool ResolveTimed(NtpServer& s) {
  const int64_t begin = WallMs();
  if (!ResolveSntpServer(s.host, s.port, &s.address)) {
    std::memset(&s.address, 0, sizeof(s.address));
    RTC_LOG(LS_ERROR) << "Resolve ntp server failed:" << s.host;
    return false;
  }
  RTC_LOG(LS_INFO) << "Get ntp dns cost:" << (WallMs() - begin) << "ms";
  return true;
}

}  // namespace

NativeSetting* NativeSetting::GetInstance() {
  static std::atomic<NativeSetting*> instance{nullptr};
  static std::mutex creation;
  // Acquire pairs with the release store below: a thread that sees the pointer also sees the
  // finished object. The second load can be relaxed because the mutex already orders it.
  NativeSetting* setting = instance.load(std::memory_order_acquire);
  if (!setting) {
    std::lock_guard<std::mutex> lock(creation);
    setting = instance.load(std::memory_order_relaxed);
    if (!setting) {
      setting = new NativeSetting();
      instance.store(setting, std::memory_order_release);
    }
  }
  return setting;
}

void NativeSetting::ClearVideoTransport(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_list_.push_back(ssrc);
}

bool NativeSetting::TakeClearVideoTransport(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Takes one entry per call, so an SSRC queued twice yields true twice and then false.
  auto it = std::find(clear_list_.begin(), clear_list_.end(), ssrc);
  if (it == clear_list_.end()) return false;
  clear_list_.erase(it);
  return true;
}

void NativeSetting::DestroyVideoTransport() {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_list_.clear();
}

void NativeSetting::SyncNtpTime() {
  // Not under mutex_: the media path takes it for every video packet, and an exchange may wait for
  // its socket time-outs. Exchanges are serialised by the server's own lock.
  SyncNtpTimeOffset();
}

const char* NativeSetting::GetGitVersion() { return "mrtc-engine-1.0"; }

void SetNtpServer(const std::string& host, uint16_t port) {
  NtpServer& s = Server();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.host = host;
  s.port = port;
  // A zero port marks the address as unresolved. An offset already stored stays valid, so the new
  // server is asked only while none is known.
  std::memset(&s.address, 0, sizeof(s.address));
}

int64_t SyncNtpTimeOffset() {
  int64_t stored = g_ntp_offset_ms.load();
  if (stored != -1) return stored;
  NtpServer& s = Server();
  std::lock_guard<std::mutex> lock(s.mutex);
  stored = g_ntp_offset_ms.load();
  if (stored != -1) return stored;  // another thread got there first
  if (s.address.sin_port == 0 && !ResolveTimed(s)) return -1;
  char text[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &s.address.sin_addr, text, sizeof(text)) && !ResolveTimed(s)) return -1;
  // The lock is held across the exchange, so threads that waited find the offset at the second
  // check instead of asking again. A failure stores nothing and keeps the resolved address for the
  // next attempt.
  auto offset = QuerySntpOffsetMs(s.address, kSntpTimeoutMs, WallMs);
  if (!offset) return -1;
  // -1 means "unknown": an exact -1 is stored as 0.
  g_ntp_offset_ms.store(*offset == -1 ? 0 : *offset);
  return g_ntp_offset_ms.load();
}

int64_t GetNtpTimeOffsetMs() { return g_ntp_offset_ms.load(std::memory_order_relaxed); }

void ResetNtpTimeOffsetForTesting() { g_ntp_offset_ms.store(-1); }
void SetNtpTimeOffsetForTesting(int64_t offset_ms) { g_ntp_offset_ms.store(offset_ms); }

}  // namespace webrtc
