/*
 * Compares codec names by length first, then without regard to case, and matches formats by name,
 * clock rate and channel count.
 */
#include "engine/api/audio_codecs/audio_format.h"

#include <strings.h>

namespace webrtc {

bool CodecNameEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool SdpAudioFormat::Matches(const SdpAudioFormat& other) const {
  return CodecNameEquals(name, other.name) && clockrate_hz == other.clockrate_hz &&
         num_channels == other.num_channels;
}

}  // namespace webrtc
