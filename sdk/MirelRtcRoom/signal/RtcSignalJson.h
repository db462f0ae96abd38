#pragma once

#include <json/value.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// Type-checked reads of server JSON for the room-protocol handlers: hostile shapes give null,
// never one of jsoncpp's asserts.
namespace RtcSignalJson {

inline const Json::Value& null() {
  static const Json::Value value;
  return value;
}

inline const Json::Value& member(const Json::Value& value, const char* key) {
  if (!value.isObject()) return null();
  const Json::Value* found = value.find(key, key + std::strlen(key));
  return found ? *found : null();
}

inline bool has(const Json::Value& value, const char* key) { return value.isObject() && value.isMember(key); }

inline std::optional<std::string> text(const Json::Value& value) {
  if (value.isString()) return value.asString();
  return std::nullopt;
}

inline std::optional<int64_t> number(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
  if (value.isDouble()) {
    double d = value.asDouble();
    if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
  }
  if (value.isString()) {
    const std::string s = value.asString();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (!s.empty() && end && *end == '\0' && errno == 0) return v;
  }
  return std::nullopt;
}

inline bool truthy(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  if (value.isNumeric()) return value.asDouble() != 0;
  if (value.isString()) return value.asString() == "true";
  return false;
}

}  // namespace RtcSignalJson
