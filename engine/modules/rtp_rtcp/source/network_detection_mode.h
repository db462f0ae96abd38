#pragma once

#include <string>

namespace webrtc {

// "MRTC.Network.Detection.Mode": "1" is the high-bandwidth, high-loss mode (bigger bursts, no
// resend spacing, loss ignored by the estimate), "2" keeps the rate through loss; anything else
// is "0".
std::string NetworkDetectionMode();
inline bool IsHighBandwidthHighLossMode(const std::string& mode) { return mode == "1"; }

}  // namespace webrtc
