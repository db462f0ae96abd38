/*
 * Declares a decoder that owns one libopus state and is built through a factory, which returns
 * null when libopus cannot make that state.
 */
#pragma once

#include <memory>

#include "engine/api/audio_codecs/audio_decoder.h"

struct OpusDecoder;

namespace webrtc {

// Opus at 48 kHz over libopus, with its packet-loss concealment.
class AudioDecoderOpus : public AudioDecoder {
 public:
  static std::unique_ptr<AudioDecoderOpus> Create(size_t num_channels);
  ~AudioDecoderOpus() override;

  int SampleRateHz() const override { return 48000; }
  size_t Channels() const override { return channels_; }
  // Returns samples over all channels, or -1 for an empty or undecodable packet.
  int Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
             SpeechType* speech_type) override;
  // Returns frames per channel, unlike Decode.
  int PacketDuration(std::span<const uint8_t> encoded) const override;
  bool HasDecodePlc() const override { return true; }
  size_t DecodePlc(size_t frames, int16_t* decoded) override;
  void Reset() override;

 private:
  AudioDecoderOpus(OpusDecoder* decoder, size_t channels) : decoder_(decoder), channels_(channels) {}
  // Owned; freed in the destructor.
  OpusDecoder* decoder_;
  const size_t channels_;
};

}  // namespace webrtc
