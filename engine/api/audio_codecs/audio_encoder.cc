/*
 * Passes a block on to EncodeImpl only when it is exactly 10 ms long, 960 samples for 48 kHz
 * stereo, and `encoded` is set.
 */
#include "engine/api/audio_codecs/audio_encoder.h"

namespace webrtc {

AudioEncoder::EncodedInfo AudioEncoder::Encode(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                                               std::vector<uint8_t>* encoded) {
  if (audio.size() != size_t(SampleRateHz() / 100) * NumChannels() || !encoded) return {};
  return EncodeImpl(rtp_timestamp, audio, encoded);
}

}  // namespace webrtc
