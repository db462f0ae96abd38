#pragma once

#include <map>
#include <string>

// The H.264 format parameter sets the default codec factories advertise. With no table of the
// device's levels, the profile-level ids are level 3.1.
inline std::map<std::string, std::string> MCloudRTCH264ConstrainedHighParameters() {
  return {{"profile-level-id", "640c1f"}, {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}};
}
inline std::map<std::string, std::string> MCloudRTCH264ConstrainedBaselineParameters() {
  return {{"profile-level-id", "42e01f"}, {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}};
}
// Received besides those, as browsers send them: plain Baseline and Main (a constrained-baseline
// stream is valid for both, so the encoder serves them too).
inline std::map<std::string, std::string> MCloudRTCH264BaselineParameters() {
  return {{"profile-level-id", "42001f"}, {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}};
}
inline std::map<std::string, std::string> MCloudRTCH264MainParameters() {
  return {{"profile-level-id", "4d001f"}, {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}};
}
