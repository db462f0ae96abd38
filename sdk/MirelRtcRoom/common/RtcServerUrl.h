#pragma once

#include <optional>
#include <string>

// A parsed absolute URL (libcurl's URL parser, any scheme). absoluteString is the text as given.
struct RtcServerUrl {
  std::string absoluteString;
  std::string scheme;
  std::string host;  // IPv6 literals keep their brackets
  std::optional<int> port;
  std::string path;
  std::string query;  // without "?"

  // nullopt for text that is not an absolute URL with a host.
  static std::optional<RtcServerUrl> Parse(const std::string& text);
};
