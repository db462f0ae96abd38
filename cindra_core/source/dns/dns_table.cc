/*
 * Keeps a small fixed table of resolved hosts in memory and mirrors it to a JSON file. An update
 * changes a slot and rewrites the whole file; a load reads the file back and dates its entries by
 * the file's modification time. Slots fill from the front and are never emptied singly, so the
 * first empty host marks the end of the used part. Functions whose names end in Locked expect the
 * caller to hold g_mutex, which is not recursive.
 */
#include "cindra_core/source/dns/dns_table.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cindra_core/source/dns/cindra_dirs.h"
#include "cindra_core/source/kcp/json_scan.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

struct Entry {
  char host[256];
  char address[32];
  int64_t confirmed_ms;
};

std::mutex g_mutex;
Entry g_table[kDnsTableSize];
int64_t g_max_age_ms = 24LL * 3600 * 1000;

constexpr size_t kMaxFileText = 1023;
constexpr size_t kMaxFileValue = 50;

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An entry exactly g_max_age_ms old is already stale. If the clock is set back, the difference
// turns negative and the entry counts as fresh.
bool Fresh(const Entry& e, int64_t now) { return now - e.confirmed_ms < g_max_age_ms; }

// Names and dotted addresses only: the file is written without escaping.
bool PlainName(const std::string& s, size_t max) {
  // max includes the terminator: a 256-byte field takes at most 255 characters.
  if (s.empty() || s.size() >= max) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Formats "[mg] ..." lines cut at 1023 characters.
void MgLog(const char* format, const char* arg) {
  char line[1024];
  std::snprintf(line, sizeof(line), format, arg);
  // Passed as an argument, so percent signs in the file's text are not read as conversions.
  CINDRA_LOG(CINDRA_LOG_INFO, "%s", line);
}

std::string JsonLocked() {
  std::string text = "{\"dns\":[";
  size_t used = 0;
  for (; used < kDnsTableSize && g_table[used].host[0]; ++used) {
  }
  // Drop entries from the end until the text fits the reader's limit.
  for (;;) {
    std::string items;
    for (size_t i = 0; i < used; ++i) {
      if (i) items += ",";
      items += std::string("{\"host\":\"") + g_table[i].host + "\",\"ip\":\"" + g_table[i].address + "\"}";
    }
    std::string all = text + items + "]}";
    // Four entries with 255-character hosts and 15-character addresses need 1169 characters, so
    // the last is left out and 879 remain. Only the text shrinks; the table keeps all four. An
    // empty table gives a valid empty list.
    if (all.size() <= kMaxFileText || used == 0) return all;
    --used;
  }
}

void WriteFileLocked() {
  std::string json = JsonLocked();
  MgLog("[mg] dns update json:%s", json.c_str());
  std::string path = cindra_join_path(cindra_caches_directory(), kDnsCacheFileName);
  FILE* f = std::fopen(path.c_str(), "w");
  // Without a writable file the table in memory still holds the update.
  if (!f) return;
  std::fwrite(json.data(), 1, json.size(), f);
  std::fclose(f);
}

}  // namespace

bool dns_table_lookup(const std::string& host, std::string* ip) {
  std::lock_guard<std::mutex> lock(g_mutex);
  int64_t now = WallMs();
  for (auto& e : g_table) {
    if (!e.host[0]) break;
    if (host == e.host) {
      // The first slot with this name decides; a stale one ends the search and leaves *ip
      // untouched.
      if (!Fresh(e, now)) return false;
      *ip = e.address;
      return true;
    }
  }
  return false;
}

void dns_table_update(const std::string& host, const std::string& ip) {
  if (!PlainName(host, sizeof(Entry::host)) || !PlainName(ip, sizeof(Entry::address))) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  int64_t now = WallMs();
  Entry* slot = nullptr;
  for (auto& e : g_table) {
    // As used slots are contiguous, reaching an empty one proves the host is not in the table.
    if (!e.host[0] || host == e.host) {
      slot = &e;
      break;
    }
  }
  // Full of other hosts: the first stale slot is taken over. If all are fresh, the new host is not
  // stored.
  if (!slot) {
    for (auto& e : g_table) {
      if (!Fresh(e, now)) {
        slot = &e;
        break;
      }
    }
  }
  if (slot) {
    std::snprintf(slot->host, sizeof(slot->host), "%s", host.c_str());
    std::snprintf(slot->address, sizeof(slot->address), "%s", ip.c_str());
    slot->confirmed_ms = now;
  }
  WriteFileLocked();
}

bool dns_table_load() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string path = cindra_join_path(cindra_caches_directory(), kDnsCacheFileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_size < 1 || st.st_size > static_cast<off_t>(kMaxFileText))
    return false;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char text[kMaxFileText + 1];
  size_t n = std::fread(text, 1, kMaxFileText, f);
  std::fclose(f);
  text[n] = 0;
  // The 14-character prefix and 1000 characters of text fit the 1024-byte line of MgLog.
  MgLog("[mg] read dns:%.1000s", text);
  int count = 0;
  // Counts the elements by probing dns.[0], dns.[1] and so on until one is not found; with two
  // entries, dns.[2] fails and count is 2.
  for (;; ++count) {
    char key[32];
    std::snprintf(key, sizeof(key), "%s.[%d]", "dns", count);
    const char* v;
    size_t vlen;
    int kind;
    if (json_find(text, n, key, std::strlen(key), &v, &vlen, &kind) != JSON_SCAN_OK) break;
  }
  int64_t confirmed = static_cast<int64_t>(st.st_mtime) * 1000;
  // The file may list more entries than the table holds; the surplus is ignored.
  for (int i = 0; i < count && i < kDnsTableSize; ++i) {
    const char* fields[2] = {"host", "ip"};
    for (int k = 0; k < 2; ++k) {
      char key[48];
      std::snprintf(key, sizeof(key), "dns.[%d].%s", i, fields[k]);
      const char* v;
      size_t vlen;
      int kind;
      if (json_find(text, n, key, std::strlen(key), &v, &vlen, &kind) != JSON_SCAN_OK ||
          kind != JSON_KIND_STRING || vlen >= kMaxFileValue)
        continue;
      std::string value(v, vlen);
      if (!PlainName(value, kMaxFileValue)) continue;
      char* dst = k == 0 ? g_table[i].host : g_table[i].address;
      std::snprintf(dst, k == 0 ? sizeof(Entry::host) : sizeof(Entry::address), "%s", value.c_str());
    }
    g_table[i].confirmed_ms = confirmed;
  }
  return count >= 1;
}

std::string dns_table_json() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return JsonLocked();
}

std::string dns_table_file_path() { return cindra_join_path(cindra_caches_directory(), kDnsCacheFileName); }

// Ages are worked out at each check, so a new limit applies at once to entries already stored.
void dns_table_set_max_age_ms(int64_t ms) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_max_age_ms = ms;
}

void dns_table_reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // All zero makes every host empty, which is the mark of a free slot. The file and the maximum
  // age stay as they are.
  std::memset(g_table, 0, sizeof(g_table));
}
