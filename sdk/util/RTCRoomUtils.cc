/*
 * Maps signalling names and codes, with fallbacks for unknown values, and reads the wall clock;
 * the getMediaType overloads end in the std::string one.
 */
#include "sdk/util/RTCRoomUtils.h"

#include "platform/dispatch/clock.h"

std::string RTCRoomUtils::keyExchangeMethodToString(int64_t method) {
  if (method == 3) return "none";
  if (method == 2) return "sdes";
  return "dtls";
}

int RTCRoomUtils::getMediaType(const std::string& type) {
  if (type.empty()) return 0;
  if (type == "audio") return 2;
  if (type == "data") return 3;
  return 1;
}

int RTCRoomUtils::getMediaType(const Json::Value& type) {
  if (!type.isString()) return 0;
  return getMediaType(type.asString());
}

int RTCRoomUtils::getMediaType(const char* type) {
  return type ? getMediaType(std::string(type)) : 0;
}

uint64_t RTCRoomUtils::currentTime() {
  int64_t ms = platform::dispatch::CurrentClock()->WallTimeMillis();
  // A time before 1970 is negative and would turn into a huge number when cast.
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}
