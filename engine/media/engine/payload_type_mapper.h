#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "engine/api/audio_codecs/audio_format.h"
#include "engine/pc/session_description.h"

namespace cricket {

// Payload types for the audio formats a voice engine offers: fixed numbers for the formats of its
// table (RFC 3551's static ones and the engine's own), so that every offer uses the same numbers,
// and numbers from 96 to 127 that the table leaves free for the others, in the order asked.
// Not thread-safe; one per codec list.
class PayloadTypeMapper {
 public:
  PayloadTypeMapper();

  // The number for `format`, the same one when asked again; nullopt once 96..127 are used up.
  std::optional<int> GetMappingFor(const webrtc::SdpAudioFormat& format);
  // The number in the table or already given out, without taking a new one.
  std::optional<int> FindMappingFor(const webrtc::SdpAudioFormat& format) const;
  // `format` as an SDP codec with its number; nullopt as for GetMappingFor.
  std::optional<Codec> ToAudioCodec(const webrtc::SdpAudioFormat& format);

 private:
  // Lower-cased name, clock rate, channels and fmtp parameters.
  using Key = std::tuple<std::string, int, size_t, std::map<std::string, std::string>>;
  static Key KeyOf(const webrtc::SdpAudioFormat& format);

  std::map<Key, int> mappings_;
  std::set<int> used_;
  int next_dynamic_ = 96;
};

}  // namespace cricket
