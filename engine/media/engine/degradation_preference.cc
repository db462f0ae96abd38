/*
 * Picks one degradation preference through a chain of early returns, so the order of the
 * conditions is their priority.
 */
#include "engine/media/engine/degradation_preference.h"

#include "engine/rtc_base/field_trial.h"

namespace cricket {

webrtc::DegradationPreference GetDegradationPreference(const DegradationInputs& in) {
  using webrtc::DegradationPreference;
  if (!in.cpu_overuse_detection) return DegradationPreference::DISABLED;
  if (in.parameters) return *in.parameters;
  const std::string key = webrtc::field_trial::FindFullName("MRTC-Video-Degradation-Preference");
  // A hint and a trial share this condition, so a fluid hint beats a MAINTAIN_RESOLUTION trial,
  // and a MAINTAIN_FRAMERATE trial beats a screencast or a text hint.
  if (in.content_hint == "fluid" || key == "MAINTAIN_FRAMERATE") return DegradationPreference::MAINTAIN_FRAMERATE;
  if (in.screencast || in.content_hint == "detailed" || in.content_hint == "text" || key == "MAINTAIN_RESOLUTION")
    return DegradationPreference::MAINTAIN_RESOLUTION;
  if (webrtc::field_trial::IsEnabled("WebRTC-Video-BalancedDegradation") || key == "BALANCED")
    return DegradationPreference::BALANCED;
  return DegradationPreference::MAINTAIN_FRAMERATE;
}

}  // namespace cricket
