// Legacy statistics reports with arbitrary texts through the statistics builder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"

namespace {

// Fields separated by NUL; each report is type, id, then key/value pairs until an empty field.
std::vector<MCloudRTCLegacyStatsReport> Reports(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  // With <= the text after the last NUL counts as a field even when empty: "a\0" gives "a" and "".
  // Empty input gives one empty field and so no report.
  while (start <= text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  static const char* const kTypes[] = {"ssrc", "VideoBwe", "googCandidatePair"};
  std::vector<MCloudRTCLegacyStatsReport> reports;
  size_t i = 0;
  while (i + 1 < fields.size()) {
    MCloudRTCLegacyStatsReport r;
    // A one-byte type picks a known name, so that short inputs reach the typed paths: 'a' is 97,
    // and 97 % 3 = 1 gives "VideoBwe". The cast keeps the index from going negative for bytes
    // above 127.
    r.type = fields[i].size() == 1 ? kTypes[static_cast<uint8_t>(fields[i][0]) % 3] : fields[i];
    r.reportId = fields[i + 1];
    i += 2;
    // A repeated key keeps its last value.
    while (i + 1 < fields.size() && !fields[i].empty()) {
      r.values[fields[i]] = fields[i + 1];
      i += 2;
    }
    // Steps over the empty field that ended the pairs. The fields a, 1, k, v, (empty), b, 2 become
    // report a/1 with k=v and report b/2.
    ++i;
    reports.push_back(std::move(r));
  }
  return reports;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityNone);
  auto reports = Reports(std::string(reinterpret_cast<const char*>(data), size));
  MirelRtcRTCStatsBuilder builder;
  builder.subscribeStream("1", "video", 1);
  builder.subscribeStream("2", "audio", 1);
  // The second round gives the same reports to a builder that has already taken a sample, so state
  // kept between samples is exercised too.
  for (int round = 0; round < 2; ++round) {
    builder.parseStatsArray(reports);
    builder.genSample();
    builder.getRecvStat();
  }
  builder.getVideoPacketsLostRate();
  builder.getAudioPacketsLostRate();
  builder.getSendPacketsLostRate();
  builder.updateStreamStuck(1, 5000, {1, -5, 1 << 30}, {});
  MirelRtcRTCStatsBuilder::parseNetworkDownState(reports, [](const std::string&, int) {});
  return 0;
}
