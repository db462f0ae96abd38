#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Runtime data of one session's room model; used on the main queue.
struct MRtcRoomData {
  bool refeshDeviceInfo = true;   // the device-information report is still due
  int32_t audioVIInterval = 300;  // ms
  bool isEnableErrorInfoReport = true;
  int32_t mGatewayRtt = 0;
  int32_t mWanRtt = 0;
  int64_t state = 0;  // 0 idle, 1 connecting, 2 disconnecting
  // Media server address per connection (handle id); absent until the session creates it.
  std::optional<std::map<int64_t, std::string>> mediaServerIpDict;
  std::optional<std::string> localIp;
  uint64_t startJoinTime = 0;
  uint64_t joinSuccessTime = 0;
};
