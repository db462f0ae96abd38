#pragma once

#include <map>
#include <string>

namespace webrtc {

// A video format as SDP negotiates it: the payload name and its fmtp parameters.
struct SdpVideoFormat {
  std::string name;
  std::map<std::string, std::string> parameters;
  bool operator==(const SdpVideoFormat&) const = default;
};

}  // namespace webrtc
