#pragma once

#include <optional>
#include <string>

#include "engine/api/rtp_parameters.h"

namespace cricket {

// What a video send stream knows when it picks how to degrade under load.
struct DegradationInputs {
  bool cpu_overuse_detection = true;
  std::optional<webrtc::DegradationPreference> parameters;  // from the sender's RTP parameters
  std::string content_hint;                                // "", "fluid", "detailed" or "text"
  bool screencast = false;
};

// The first rule that applies: overuse detection off disables degradation; the RTP parameters'
// preference; a fluid hint or "MRTC-Video-Degradation-Preference" "MAINTAIN_FRAMERATE" keeps the
// frame rate; a screencast, a detailed or text hint or "MAINTAIN_RESOLUTION" keeps the resolution;
// "WebRTC-Video-BalancedDegradation" or "BALANCED" balances; otherwise the frame rate is kept.
// Reads the field trials at each call.
webrtc::DegradationPreference GetDegradationPreference(const DegradationInputs& in);

}  // namespace cricket
