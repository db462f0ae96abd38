/*
 * Looks the mode up afresh on each call, with "0" standing for an empty setting.
 */
#include "engine/modules/rtp_rtcp/source/network_detection_mode.h"

#include "engine/rtc_base/field_trial.h"

namespace webrtc {

std::string NetworkDetectionMode() {
  std::string mode = field_trial::FindFullName("MRTC.Network.Detection.Mode");
  return mode.empty() ? "0" : mode;
}

}  // namespace webrtc
