#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

// Reads client texts of the video-room dialect. Never throws, never asserts: every field goes
// through a type check, and hostile nesting is refused before it reaches the JSON library.
class RoomdMessageReader {
 public:
  static constexpr size_t kMaxMessageBytes = 256 * 1024;
  static constexpr int kMaxDepth = 64;

  // A JSON object, or nothing for anything else (too long, not JSON, not an object, too deep).
  static std::optional<Json::Value> parseObject(const std::string& text);

  // Member of an object; a null value for missing keys and non-objects.
  static const Json::Value& member(const Json::Value& value, const char* key);
  static std::string text(const Json::Value& value);
  // An id: an integral number, or a double holding an integral value in range.
  static std::optional<int64_t> number(const Json::Value& value);
};
