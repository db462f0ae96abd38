#pragma once

#include <json/value.h>

#include <string>

// Masks for signalling text that goes to a log line: the service token, ICE passwords and SRTP keys
// never reach one.
class RtcSignalLogMask {
 public:
  // A copy with the value of every "token" member, at any depth, replaced by the mask, and every
  // "sdp" text masked as maskSdp does.
  static Json::Value maskTokens(const Json::Value& value);
  // Compact JSON of maskTokens(value).
  static std::string maskedJson(const Json::Value& value);
  // The SDP with its "a=ice-pwd:" values and "a=crypto:" inline keys masked.
  static std::string maskSdp(const std::string& sdp);
  // The text with the value of every "token=" query item replaced by the mask.
  static std::string maskUrlToken(const std::string& text);
};
