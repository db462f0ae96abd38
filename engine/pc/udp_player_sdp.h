#pragma once

#include <optional>
#include <string>

#include "engine/api/jsep.h"

namespace webrtc {

// The receive-only player instance: canned descriptions that stand in for the negotiated ones when
// the field trials "MRTC.Instance.Player" (and "MRTC.Player.SingalOverUDP") are on. Free functions,
// any thread; the trials are read at each call.

// Where the canned answer's host candidate points (port 1052).
constexpr char kDefaultPlayerMediaServerIpv4[] = "127.0.0.1";

std::string MockDescriptionForOffer();
// The head lines follow "MRTC.Audio.SampleRate" and "MRTC.Video.Codec.Type".
std::string MockDescriptionForAnswer(const std::string& media_server_ipv4 = kDefaultPlayerMediaServerIpv4);

// The SDP a description built from (type, sdp) carries: the canned answer for a player's answer
// without SDP, otherwise `sdp`.
std::optional<std::string> PlayerSdpForType(SdpType type, const std::optional<std::string>& sdp);
// The SDP a description taken from a native one carries: canned when both player trials are on.
std::optional<std::string> PlayerSdpForNative(SdpType type, const std::string& native_sdp);

}  // namespace webrtc
