#pragma once

#include <map>
#include <string>

#include "engine/audio/audio_receive_stream.h"
#include "engine/audio/audio_send_stream.h"

namespace webrtc {

// The audio values of the legacy statistics ("ssrc" reports) as name to text, for the stats
// collector to merge into its reports: the session core reads the input and output levels, the
// jitter buffer and the packets lost from them.
std::map<std::string, std::string> LegacyAudioSenderValues(const AudioSendStreamStats& stats);
std::map<std::string, std::string> LegacyAudioReceiverValues(const AudioReceiveStreamStats& stats);

}  // namespace webrtc
