#pragma once

#include <json/value.h>

#include <string>

// Masks for signalling text that goes to a log line: the service token, ICE passwords and SRTP keys
// never reach one, nor the texts users send each other.
class RtcSignalLogMask {
 public:
  // A copy with the value of every "token" member, at any depth, replaced by the mask, every "sdp"
  // text masked as maskSdp does, and the "data" text of a "senddata" request or a "recvdata" event
  // replaced by its size.
  static Json::Value maskTokens(const Json::Value& value);
  // Compact JSON of maskTokens(value).
  static std::string maskedJson(const Json::Value& value);
  // The SDP with its "a=ice-pwd:" values and "a=crypto:" inline keys masked.
  static std::string maskSdp(const std::string& sdp);
  // The text with the value of every "token=" query item replaced by the mask.
  static std::string maskUrlToken(const std::string& text);

 private:
  static Json::Value maskTokens(const Json::Value& value, bool inRecvdata);
};
