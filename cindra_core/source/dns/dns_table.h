#pragma once

#include <cstdint>
#include <string>

// The process-wide resolver table: four host-to-IPv4 entries, kept in the file "cindra.dns" in the
// Caches directory as {"dns":[{"host":"...","ip":"..."},...]}. Every function takes one process-wide
// lock, so managers polled on different threads may share it.
//
// Entries are trusted for a maximum age (default one day) from the last answer that confirmed them
// (for entries read from the file: the file's modification time); an older entry is not used to
// connect and its slot may be taken by another host.
constexpr int kDnsTableSize = 4;
constexpr const char* kDnsCacheFileName = "cindra.dns";

// Address of a host with a fresh entry (exact, case-sensitive name match).
bool dns_table_lookup(const std::string& host, std::string* ip);
// Sets (host, ip) and rewrites the file. Hosts that are not plain DNS names are not stored.
void dns_table_update(const std::string& host, const std::string& ip);
// Reads the file into the table; true when it held at least one entry.
bool dns_table_load();
// The file's text for the current table.
std::string dns_table_json();
std::string dns_table_file_path();
void dns_table_set_max_age_ms(int64_t ms);
// Empties the table (tests, and a new Caches directory).
void dns_table_reset();
