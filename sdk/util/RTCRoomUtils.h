#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Names and codes used in signalling, and the wall-clock time.
class RTCRoomUtils {
 public:
  // 3 "none", 2 "sdes", anything else "dtls".
  static std::string keyExchangeMethodToString(int64_t method);
  // "video" 1, "audio" 2, "data" 3, any other non-empty string 1; 0 for anything that is not a
  // non-empty string.
  static int getMediaType(const Json::Value& type);
  static int getMediaType(const std::string& type);
  static int getMediaType(const char* type);
  // Milliseconds since 1970 of the (current) clock's wall time.
  static uint64_t currentTime();
};
