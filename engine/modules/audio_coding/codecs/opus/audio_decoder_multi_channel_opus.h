#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/api/audio_codecs/audio_decoder.h"
#include "engine/api/audio_codecs/audio_format.h"

struct OpusMSDecoder;

namespace webrtc {

// Multi-channel Opus (RFC 7845 channel mapping families beyond stereo) at 48 kHz over libopus'
// multistream decoder. The SDP format is "multiopus"/48000/N with the parameters "num_streams",
// "coupled_streams" and "channel_mapping" (N comma-separated indices). Received only: no encoder,
// not advertised.
class AudioDecoderMultiChannelOpus : public AudioDecoder {
 public:
  struct Config {
    int num_channels = 0;
    int num_streams = 0;
    int coupled_streams = 0;
    std::vector<uint8_t> channel_mapping;
  };
  // nullopt unless the format names a consistent layout.
  static std::optional<Config> SdpToConfig(const SdpAudioFormat& format);
  static std::unique_ptr<AudioDecoderMultiChannelOpus> Create(const Config& config);
  ~AudioDecoderMultiChannelOpus() override;

  int SampleRateHz() const override { return 48000; }
  size_t Channels() const override { return channels_; }
  int Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
             SpeechType* speech_type) override;
  int PacketDuration(std::span<const uint8_t> encoded) const override;
  bool HasDecodePlc() const override { return true; }
  size_t DecodePlc(size_t frames, int16_t* decoded) override;
  void Reset() override;

 private:
  AudioDecoderMultiChannelOpus(OpusMSDecoder* decoder, size_t channels) : decoder_(decoder), channels_(channels) {}
  OpusMSDecoder* decoder_;
  const size_t channels_;
};

}  // namespace webrtc
