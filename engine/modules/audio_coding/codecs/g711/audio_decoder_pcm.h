/*
 * Declares the G.711 decoder, fixed at 8 kHz, which shares the law type with the encoder. The law
 * and channel count are set once and nothing else is stored, so packets can be decoded
 * independently of each other.
 */
#pragma once

#include "engine/api/audio_codecs/audio_decoder.h"
#include "engine/modules/audio_coding/codecs/g711/audio_encoder_pcm.h"

namespace webrtc {

class AudioDecoderPcm : public AudioDecoder {
 public:
  AudioDecoderPcm(AudioEncoderPcm::Law law, size_t num_channels);
  int SampleRateHz() const override { return 8000; }
  size_t Channels() const override { return num_channels_; }
  int Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
             SpeechType* speech_type) override;
  // Samples per channel, while Decode returns the total: 320 stereo bytes last 160 samples, or 20
  // ms. The constructor raises a count of 0 to 1, which keeps this division valid.
  int PacketDuration(std::span<const uint8_t> encoded) const override {
    return int(encoded.size() / num_channels_);
  }
  void Reset() override {}

 private:
  const AudioEncoderPcm::Law law_;
  const size_t num_channels_;
};

}  // namespace webrtc
