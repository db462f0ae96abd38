#pragma once

#include <json/value.h>

#include <optional>

#include "cindra_core/source/core/synthe_sdp_params.h"

// SyntheSdpParams as the signal channel's delegate receives them: {"ip", "port", "iceUfrag",
// "icePwd", "dtlsRole", "fingerprint"}. The ICE password and key are secrets: never log this.
namespace RtcJoinSyntheParams {
Json::Value toJson(const SyntheSdpParams& params);
std::optional<SyntheSdpParams> fromJson(const Json::Value& value);
}  // namespace RtcJoinSyntheParams
