#pragma once

#include <map>
#include <string>
#include <vector>

namespace webrtc {

// The legacy statistics: typed reports of named values ("googTransport", "googCandidatePair", ...).
struct StatsReport {
  std::string id;
  std::string type;
  double timestamp_ms = 0;
  std::map<std::string, std::string> values;
  const std::string* Find(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }
};
using StatsReports = std::vector<StatsReport>;

}  // namespace webrtc
