#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace webrtc {

// StreamMuxConfig of LATM (ISO/IEC 14496-3 section 1.7.3), audio mux version 0 with one program,
// one layer and one subframe, the form RFC 6416 signals in the SDP "config" parameter:
//
//   audioMuxVersion(1)=0 allStreamsSameTimeFraming(1) numSubFrames(6)=0 numProgram(4)=0
//   numLayer(3)=0 AudioSpecificConfig: audioObjectType(5) samplingFrequencyIndex(4)
//   channelConfiguration(4) ... frameLengthType(3) ...
struct LatmStreamMuxConfig {
  int audio_object_type = 0;
  int sampling_frequency_index = 0;
  int sampling_rate_hz = 0;
  int channel_configuration = 0;
  std::vector<uint8_t> bytes;                // the whole StreamMuxConfig
  std::vector<uint8_t> audio_specific_config;  // byte-aligned copy, for the decoder

  static std::optional<LatmStreamMuxConfig> Parse(std::span<const uint8_t> bytes);
  // Hex text, two digits per byte; anything else fails.
  static std::optional<LatmStreamMuxConfig> ParseHex(const std::string& hex);
};

// Reads RFC 6416 payloads with cpresent=0: PayloadLengthInfo (bytes of 255 then the rest), then that
// many bytes of one raw AAC frame. Empty when the length runs past the payload.
std::optional<std::span<const uint8_t>> ReadLatmPayload(std::span<const uint8_t> payload);

// Length of the ADTS header in front of a payload (7, or 9 with CRC), or empty when the payload is
// too short for it.
std::optional<size_t> AdtsHeaderLength(std::span<const uint8_t> payload);

}  // namespace webrtc
