#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/api/audio_codecs/audio_decoder.h"
#include "engine/api/audio_codecs/audio_format.h"

namespace webrtc {

// Codec traits of AAC receiving: "MP4A-ADTS" (each payload one ADTS frame) and "MP4A-LATM"
// (RFC 6416: the StreamMuxConfig in the "config" parameter, or in band with cpresent=1). On only
// while the field trial "MRTC.Aac.Codec" is "Enabled...".
struct AudioDecoderAac {
  struct Config {
    uint32_t channels = 0;
    int clockrate_hz = 48000;
    int decoder_rate_hz = 0;  // the stream's own rate
    bool use_latm = false;
    bool cpresent = false;
    int object_type = 0;
    bool sbr = false;
    bool ps = false;
    std::vector<uint8_t> config;  // the binary StreamMuxConfig
  };

  static bool Enabled();
  static std::optional<Config> SdpToConfig(const SdpAudioFormat& format);
  static void AppendSupportedDecoders(std::vector<AudioCodecSpec>* specs);
  static std::unique_ptr<AudioDecoder> MakeAudioDecoder(const Config& config);

  // Reads the "config" parameter of a LATM format into the in-out fields. False when it is absent or
  // does not parse; the rates and channel count are then left for the caller to fall back on.
  static bool GetInfoFromConfig(const SdpAudioFormat& format, Config* config);
};

}  // namespace webrtc
