#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace platform {

// An error object: a domain, a code within it and free-form details.
struct Error {
  std::string domain;
  int64_t code = 0;
  Json::Value userInfo;  // null when there are no details

  std::string description() const;
};

}  // namespace platform
