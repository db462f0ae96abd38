#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// DNS A queries and replies (RFC 1035 section 4), encoded and checked with c-ares.
struct DnsReply {
  uint16_t id = 0;
  std::string question;  // the name asked, as the reply repeats it
  uint16_t qtype = 0;
  uint16_t qclass = 0;
  std::vector<uint32_t> addresses;  // IPv4, network byte order, in answer order
  uint32_t ttl = 0;                 // smallest TTL of the addresses

  // A reply (QR set) with exactly one question; nullopt for anything else.
  static std::optional<DnsReply> Parse(const uint8_t* data, size_t len);
  // The reply answers an A/IN query with this id for this host (names compare case-insensitively).
  bool Answers(uint16_t query_id, const std::string& host) const;
};

std::vector<uint8_t> dns_build_a_query(uint16_t id, const std::string& host);
