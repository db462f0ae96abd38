/*
 * Answers IPv4 lookups from an in-memory list and falls back to the system resolver on a miss.
 * get_best_ipv4 scans the list under the mutex, then lets the lock go before it calls
 * resolve_host_sync, which takes the same non-recursive mutex to store its results. Storing goes
 * through _find_dns_cache_item, so an address seen again renews its entry instead of adding a
 * second one.
 */
#include "cindra_core/source/dns/dns_cache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "cindra_core/source/log/cindra_log.h"

namespace {

int64_t SystemMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t (*g_now)() = &SystemMs;

}  // namespace

DsnCache& DsnCache::shared() {
  static DsnCache* cache = new DsnCache();  // never destroyed: used until the process ends
  return *cache;
}

// Null puts the system clock back.
void DsnCache::set_clock_for_testing(int64_t (*now_ms)()) { g_now = now_ms ? now_ms : &SystemMs; }

size_t DsnCache::item_count() {
  std::lock_guard<std::mutex> lock(lock_);
  return items_.size();
}

DsnCache::Item* DsnCache::_find_dns_cache_item(const char* host, const char* ip) {
  if (!host || !ip) {
    CINDRA_LOG(CINDRA_LOG_INFO, "DsnCache::_find_dns_cache_item host = null or ip = null");
    return nullptr;
  }
  // The key is the pair, so a host with three addresses owns three items.
  for (auto& item : items_) {
    if (item->host == host && item->ipv4 == ip) return item.get();
  }
  return nullptr;
}

std::string DsnCache::get_best_ipv4(const std::string& host) {
  int64_t now = g_now();
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = items_.begin(); it != items_.end();) {
      Item& item = **it;
      CINDRA_LOG(CINDRA_LOG_INFO, "DsnCache::get_best_ipv4 host:%s,v4:%s,v6%s", item.host.c_str(),
                 item.ipv4.c_str(), item.ipv6.c_str());
      // The first live item in list order wins. An item stored at 1000 expires at 181000: it is
      // still returned at 180999 and erased at 181001.
      if (item.host == host && item.expire_ms > now) {
        answer = item.ipv4;
        break;
      }
      if (item.host == host && item.expire_ms < now) {
        CINDRA_LOG(CINDRA_LOG_INFO, "DsnCache::get_best_ipv4 = timeout, refresh cache");
        // erase already yields the next position, hence no ++it. Lapsed items of other hosts stay
        // until their own host is asked for.
        it = items_.erase(it);
        continue;
      }
      ++it;
    }
  }
  if (answer.empty()) answer = resolve_host_sync(host);
  CINDRA_LOG(CINDRA_LOG_INFO, "get_best_ipv4, host:%s, ip:%s", host.c_str(), answer.c_str());
  return answer;
}

std::string DsnCache::resolve_host_sync(const std::string& host) {
  int64_t start = g_now();
  CINDRA_LOG(CINDRA_LOG_INFO, "getaddrinfo only ipv4, host:%s", host.c_str());
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  std::vector<std::string> addresses;
  if (rc != 0) {
    CINDRA_LOG(CINDRA_LOG_WARN, "getaddrinfo: url [%s], err [%s]", host.c_str(), gai_strerror(rc));
  } else {
    for (addrinfo* a = list; a; a = a->ai_next) {
      if (a->ai_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof(text));
      if (std::find(addresses.begin(), addresses.end(), text) != addresses.end()) continue;
      addresses.emplace_back(text);
      CINDRA_LOG(CINDRA_LOG_INFO, "getaddrinfo: url [%s], ip [%s]", host.c_str(), text);
    }
    freeaddrinfo(list);
  }
  // Read again after the lookup, so a slow resolver does not eat into the 180 s.
  int64_t now = g_now();
  CINDRA_LOG(CINDRA_LOG_INFO, "resolve_host @dns cost: %llu", static_cast<unsigned long long>(now - start));
  if (addresses.empty()) {
    CINDRA_LOG(CINDRA_LOG_INFO, "DsnCache::resolve_host_sync failed host = %s ", host.c_str());
    return "";
  }
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& a : addresses) {
    // Another thread may have stored the same pair during the lookup; its item is then renewed.
    Item* item = _find_dns_cache_item(host.c_str(), a.c_str());
    if (!item) {
      items_.push_back(std::make_unique<Item>());
      item = items_.back().get();
    }
    item->host = host;
    item->ipv4 = a;
    item->expire_ms = now + kLifetimeMs;
  }
  CINDRA_LOG(CINDRA_LOG_INFO, "DsnCache::resolve_host_sync host:%s,ip:%s ", host.c_str(), addresses[0].c_str());
  // The resolver's first choice, which may differ from the item a later cache hit finds first.
  return addresses[0];
}
