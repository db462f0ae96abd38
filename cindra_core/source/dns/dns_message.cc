/*
 * Builds the bytes of an A query and turns a received packet into a DnsReply. Parse checks the
 * form of the packet only; the caller then uses Answers to tie the reply to its own query id and
 * host.
 */
#include "cindra_core/source/dns/dns_message.h"

#include <ares.h>
#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kClassIn = 1;

void InitAres() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

std::vector<uint8_t> dns_build_a_query(uint16_t id, const std::string& host) {
  InitAres();
  unsigned char* buf = nullptr;
  int len = 0;
  // The 1 after the id asks for recursion; the final 0 leaves out EDNS.
  if (ares_create_query(host.c_str(), kClassIn, kTypeA, id, 1, &buf, &len, 0) != ARES_SUCCESS || !buf)
    return {};
  std::vector<uint8_t> out(buf, buf + len);
  // The buffer belongs to c-ares and must go back through its own free function.
  ares_free_string(buf);
  return out;
}

std::optional<DnsReply> DnsReply::Parse(const uint8_t* data, size_t len) {
  InitAres();
  // Header: id, flags, qdcount, ancount, nscount, arcount (12 bytes).
  if (!data || len < 12 || len > 65535) return std::nullopt;
  if (!(data[2] & 0x80)) return std::nullopt;  // a query, not a reply
  if (Get16(data + 4) != 1) return std::nullopt;
  DnsReply r;
  r.id = Get16(data);
  char* name = nullptr;
  long used = 0;
  if (ares_expand_name(data + 12, data, static_cast<int>(len), &name, &used) != ARES_SUCCESS || !name)
    return std::nullopt;
  r.question = name;
  ares_free_string(name);
  // used is the encoded length, not that of the text: a.bc takes 6 bytes, so at is 18 and the
  // packet needs at least 22.
  size_t at = 12 + static_cast<size_t>(used);
  if (at + 4 > len) return std::nullopt;
  r.qtype = Get16(data + at);
  r.qclass = Get16(data + at + 2);
  // The question is already filled in, so Answers can still match an error reply.
  if ((data[3] & 0x0f) != 0) return r;  // an error code: no addresses
  ares_addrttl ttls[16];
  int count = 16;
  if (ares_parse_a_reply(data, static_cast<int>(len), nullptr, ttls, &count) == ARES_SUCCESS) {
    uint32_t ttl = UINT32_MAX;
    for (int i = 0; i < count; ++i) {
      r.addresses.push_back(ttls[i].ipaddr.s_addr);
      // Negative TTLs count as 0; TTLs of 300 and 60 give 60.
      ttl = std::min<uint32_t>(ttl, static_cast<uint32_t>(std::max(ttls[i].ttl, 0)));
    }
    r.ttl = count > 0 ? ttl : 0;
  }
  return r;
}

bool DnsReply::Answers(uint16_t query_id, const std::string& host) const {
  if (id != query_id || qtype != kTypeA || qclass != kClassIn) return false;
  std::string a = question, b = host;
  if (!a.empty() && a.back() == '.') a.pop_back();
  if (!b.empty() && b.back() == '.') b.pop_back();
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
