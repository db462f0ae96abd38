/*
 * Expands G.711 bytes to 16-bit samples, one sample per byte, by the law chosen at construction.
 * No state passes between packets.
 */
#include "engine/modules/audio_coding/codecs/g711/audio_decoder_pcm.h"

#include <algorithm>

#include "engine/modules/audio_coding/codecs/g711/g711.h"

namespace webrtc {

AudioDecoderPcm::AudioDecoderPcm(AudioEncoderPcm::Law law, size_t num_channels)
    : law_(law), num_channels_(std::max<size_t>(1, num_channels)) {}

int AudioDecoderPcm::Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
                            SpeechType* speech_type) {
  if (speech_type) *speech_type = kSpeech;
  // Sizes here count samples over all channels, so the byte count is compared directly. An empty
  // packet passes and returns 0.
  if (encoded.size() > max_samples) return -1;
  for (size_t i = 0; i < encoded.size(); ++i) {
    decoded[i] = law_ == AudioEncoderPcm::Law::kU ? UlawToLinear(encoded[i]) : AlawToLinear(encoded[i]);
  }
  return int(encoded.size());
}

}  // namespace webrtc
