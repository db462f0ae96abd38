#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// Process-wide cache of IPv4 addresses resolved by the operating system, each kept 180 s.
// Used from any thread (the QUIC connection threads); the list is guarded by one mutex and the
// system lookup runs outside it.
class DsnCache {
 public:
  struct Item {
    std::string host;
    std::string ipv4;
    std::string ipv6;
    int64_t expire_ms = 0;
  };

  static DsnCache& shared();

  // A cached, unexpired address of the host, or a freshly resolved one; "" when it does not resolve.
  std::string get_best_ipv4(const std::string& host);
  std::string resolve_host_sync(const std::string& host);
  // The item of (host, ip); both must be given. Call with the lock held.
  Item* _find_dns_cache_item(const char* host, const char* ip);

  static constexpr int64_t kLifetimeMs = 180000;
  // Clock of the expiry times (milliseconds of the system clock); tests may replace it.
  static void set_clock_for_testing(int64_t (*now_ms)());
  size_t item_count();

 private:
  std::list<std::unique_ptr<Item>> items_;
  std::mutex lock_;
};
