#pragma once

#include <map>
#include <string>

#include "engine/api/stats_types.h"

// One legacy statistics report ("googTransport", "googCandidatePair", ...).
struct MCloudRTCLegacyStatsReport {
  double timestamp = 0;  // ms
  std::string type;
  std::string reportId;
  std::map<std::string, std::string> values;

  static MCloudRTCLegacyStatsReport FromNative(const webrtc::StatsReport& r) {
    return {r.timestamp_ms, r.type, r.id, r.values};
  }
};
