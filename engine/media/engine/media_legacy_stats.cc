/*
 * Fills gaps in existing legacy reports from one snapshot each of the send and receive statistics;
 * it adds no report.
 */
#include "engine/media/engine/media_legacy_stats.h"

#include <string>

namespace cricket {

void AddVideoLegacyValues(const VideoMediaChannel& channel, webrtc::StatsReports* reports) {
  const auto send = channel.GetSendStats();
  const auto receive = channel.GetReceiveStats();
  for (auto& r : *reports) {
    if (r.type == "VideoBwe" && send) {
      // The fraction is in 256ths. Multiplying first keeps the integer division useful: 64 gives
      // 64000 / 256 = 250, and line loss of 1 gives 3.
      r.values.try_emplace("googSendLostRatio", std::to_string(send->fraction_lost * 1000 / 256));
    } else if (r.type == "ssrc" && send && r.id == "ssrc_" + std::to_string(send->ssrc) + "_send") {
      r.values.try_emplace("packetsLostFraction", std::to_string(send->fraction_lost / 256.0));
    } else if (r.type == "ssrc" && receive && r.id == "ssrc_" + std::to_string(receive->ssrc) + "_recv") {
      r.values.try_emplace("googVideoFrameRenderDelay", std::to_string(receive->render_delay_ms));
    }
  }
}

}  // namespace cricket
