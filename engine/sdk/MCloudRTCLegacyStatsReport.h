#pragma once

#include <map>
#include <string>

// One legacy statistics report of a peer connection: a type ("ssrc", "VideoBwe",
// "googCandidatePair", ...), an id and its values, all as the text the engine wrote.
struct MCloudRTCLegacyStatsReport {
  std::string type;
  std::string reportId;
  double timestamp = 0;  // ms
  std::map<std::string, std::string> values;
};
