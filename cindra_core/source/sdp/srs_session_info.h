#pragma once

#include <ostream>
#include <string>
#include <vector>

// Transport attributes of the session or of one media section.
class SrsSessionInfo {
 public:
  virtual ~SrsSessionInfo() = default;

  // One a= attribute of this scope (name before the first ':', value after it).
  int parse_attribute(const std::string& name, const std::string& value);
  int encode(std::ostream& os) const;

  bool operator==(const SrsSessionInfo&) const = default;

  std::string ice_ufrag;
  std::string ice_pwd;
  std::string ice_options;
  std::string fingerprint_algo;
  std::string fingerprint;
  std::string crypto_suite;
  std::string crypto_key;
  std::string candidate;
  std::string setup;
  std::vector<std::string> extra_lines;
};
