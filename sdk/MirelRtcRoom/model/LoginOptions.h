#pragma once

#include <cstdint>
#include <string>

// Options of one login.
struct LoginOptions {
  // The signalling URL carries the compulsive flag. The facade's login without options passes NO.
  bool isCompulsive = true;
  // 1 anchor, other values audience; copied into the settings context at login.
  int64_t roleType = 1;
  // When not empty, replaces the client configuration's token from this login on.
  std::string tokenStr;
};
