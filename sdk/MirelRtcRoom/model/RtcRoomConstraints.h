#pragma once

#include <string>

class RtcRoomConstraints {
 public:
  // The SDK version text of the reports and the facade.
  static std::string version();
};
