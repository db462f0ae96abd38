#pragma once

#include <json/value.h>

#include <string>

// Masks for signalling text that goes to a log line: the service token never reaches one.
class RtcSignalLogMask {
 public:
  // A copy with the value of every "token" member, at any depth, replaced by the mask.
  static Json::Value maskTokens(const Json::Value& value);
  // Compact JSON of maskTokens(value).
  static std::string maskedJson(const Json::Value& value);
  // The text with the value of every "token=" query item replaced by the mask.
  static std::string maskUrlToken(const std::string& text);
};
