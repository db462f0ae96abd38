#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCPeerConnection.h"
#include "engine/sdk/MCloudRTCSessionDescription.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannelDelegate.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/signal/MidInfo.h"
#include "sdk/MirelRtcRoom/signal/RtcSubscribingStreamInfoMS.h"

// Small routines the session needs from its neighbours' records; pure, any thread.

// The local publisher's stream set: one MidInfo per transceiver (feedMid its mid, desc by the
// sender's track id, bitrate 40000 for video); a transceiver without a sender ends the walk and
// leaves the set without a list.
std::shared_ptr<RtcSubscribingStreamInfoMS> RtcOfferStreamWithPeerConnection(const MCloudRTCPeerConnection& pc);

// One stream record for a remote track: type 1 video ("video_screen" description when the name
// says so), 0 audio, anything else neither.
std::vector<std::shared_ptr<MidInfo>> RtcBuildMidInfo(int64_t type, std::optional<int64_t> feedId,
                                                      const std::string& userName);

// The remote JSEP adjusted to the client configuration (high profile, Opus parameters).
Json::Value RtcProcessRemoteJsep(const RtcRoomClientData& clientData, const Json::Value& jsep);

// {"type", "sdp"} as an engine description; null when it is not one.
std::shared_ptr<MCloudRTCSessionDescription> RtcDescriptionFromJSON(const Json::Value& jsep);
// The engine description as {"type", "sdp"}.
Json::Value RtcJSONFromDescription(const MCloudRTCSessionDescription& description);

// An error's text for the reports ("(null)" without one).
std::string RtcErrorText(const std::shared_ptr<MCloudRTCError>& error);

// The SDP text for a log line: ICE passwords and inline SRTP keys masked.
std::string RtcMaskSdpSecrets(const std::string& sdp);
// A JSEP ({"type", "sdp"}) for a log line, its SDP masked.
std::string RtcMaskedJsep(const Json::Value& jsep);

// Engine tracks as the media channel keeps them (opaque) and back.
RtcMediaTrack RtcMediaTrackFromTrack(const std::shared_ptr<MCloudRTCMediaStreamTrack>& track);
std::shared_ptr<MCloudRTCMediaStreamTrack> RtcTrackFromMediaTrack(const RtcMediaTrack& track);

// The leading integer of a text as the statistics write it ("42", "-3", "17.5" gives 17); 0 for none.
int64_t RtcLeadingInt(const std::optional<std::string>& text);
