#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::net {

// scheme://[user@]host[:port][/path][?query][#fragment]; host may be an IPv6 literal in brackets.
struct Url {
  std::string scheme;  // lower case
  std::string host;    // without brackets
  std::optional<int> port;
  std::string path;    // "/" when empty
  std::string query;   // without '?'

  static std::optional<Url> Parse(const std::string& text);
  // Query items in order; an item without '=' has no value. Names and values are percent-decoded.
  std::vector<std::pair<std::string, std::optional<std::string>>> queryItems() const;
  std::string target() const { return query.empty() ? path : path + "?" + query; }
};

std::string PercentDecode(const std::string& text);

}  // namespace platform::net
