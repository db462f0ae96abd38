#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/api/audio_codecs/audio_encoder.h"
#include "engine/api/audio_codecs/audio_format.h"

namespace webrtc {

// Codec traits of AMR-WB sending: "AMR-WB"/16000/1, octet-aligned.
struct AudioEncoderAmr {
  struct Config {
    int num_channels = 1;
    int sample_rate_hz = 16000;
  };
  static SdpAudioFormat Format();
  static AudioCodecInfo Info();
  static std::optional<Config> SdpToConfig(const SdpAudioFormat& format);
  static void AppendSupportedEncoders(std::vector<AudioCodecSpec>* specs);
  static AudioCodecInfo QueryAudioEncoder(const Config& config);
  // Packets carry `payload_type`, the one negotiated for the codec.
  static std::unique_ptr<AudioEncoder> MakeAudioEncoder(const Config& config, int payload_type);
};

}  // namespace webrtc
