#pragma once

#include <json/reader.h>
#include <json/value.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCLegacyStatsReport.h"

// Legacy report arrays kept as JSON in tests/fixtures/stats: [{"type","id","timestamp","values"}].
inline std::vector<MCloudRTCLegacyStatsReport> LoadStatsFixture(const std::string& name) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR) + "/stats/" + name);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::vector<MCloudRTCLegacyStatsReport> reports;
  if (!Json::parseFromStream(builder, in, &root, &errors)) return reports;
  for (const auto& item : root) {
    MCloudRTCLegacyStatsReport r;
    r.type = item["type"].asString();
    r.reportId = item["id"].asString();
    r.timestamp = item["timestamp"].asDouble();
    for (const auto& key : item["values"].getMemberNames())
      r.values[key] = item["values"][key].asString();
    reports.push_back(std::move(r));
  }
  return reports;
}
