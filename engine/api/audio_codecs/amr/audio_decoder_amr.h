/*
 * Declares the steps from an SDP format to an AMR-WB decoder: match it to a Config, then build
 * from that.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/api/audio_codecs/audio_decoder.h"
#include "engine/api/audio_codecs/audio_format.h"

namespace webrtc {

// Codec traits of AMR-WB receiving (octet-aligned payloads).
struct AudioDecoderAmr {
  // The defaults are the AMR-WB values, mono at 16 kHz.
  struct Config {
    int num_channels = 1;
    int sample_rate_hz = 16000;
  };
  static std::optional<Config> SdpToConfig(const SdpAudioFormat& format);
  static void AppendSupportedDecoders(std::vector<AudioCodecSpec>* specs);
  static std::unique_ptr<AudioDecoder> MakeAudioDecoder(const Config& config);
};

}  // namespace webrtc
