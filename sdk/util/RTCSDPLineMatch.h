#pragma once

#include <cctype>
#include <cstddef>
#include <string>

// Small matchers for SDP attribute lines. They take the place of regular expressions, whose
// backtracking engine recurses once per character and so cannot be trusted with long hostile lines.
namespace RTCSDPLineMatch {

// Case-insensitive prefix at `pos`; advances `pos` past it.
inline bool literal(const std::string& line, size_t& pos, const std::string& text) {
  if (line.size() - pos < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[pos + i])) != std::tolower(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  pos += text.size();
  return true;
}

// One or more digits at `pos`; the digits go to `out` when given.
inline bool digits(const std::string& line, size_t& pos, std::string* out = nullptr) {
  size_t start = pos;
  while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]))) ++pos;
  if (out) *out = line.substr(start, pos - start);
  return pos > start;
}

// The end of the line, after an optional carriage return.
inline bool end(const std::string& line, size_t pos) {
  if (pos < line.size() && line[pos] == '\r') ++pos;
  return pos == line.size();
}

// "a=rtpmap:<pt> <codec>/<n>[/<n>...]": the payload type, or empty. `whole` asks that nothing follow.
inline std::string rtpmapPayload(const std::string& line, const std::string& codec, bool whole) {
  size_t pos = 0;
  std::string pt;
  if (!literal(line, pos, "a=rtpmap:") || !digits(line, pos, &pt) || !literal(line, pos, " ") ||
      !literal(line, pos, codec)) {
    return {};
  }
  int parts = 0;
  while (pos < line.size() && line[pos] == '/') {
    size_t next = pos + 1;
    if (!digits(line, next)) break;
    pos = next;
    ++parts;
  }
  if (parts == 0) return {};
  if (whole && !end(line, pos)) return {};
  return pt;
}

}  // namespace RTCSDPLineMatch
