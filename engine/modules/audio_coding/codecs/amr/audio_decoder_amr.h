#pragma once

#include "engine/api/audio_codecs/audio_decoder.h"

namespace webrtc {

// AMR-WB over opencore-amrwb: every frame of an octet-aligned payload, 320 samples each at 16 kHz.
// Payloads that do not match the frame-size table are refused. One NetEq at a time.
class AudioDecoderAmrImpl : public AudioDecoder {
 public:
  AudioDecoderAmrImpl();
  ~AudioDecoderAmrImpl() override;
  AudioDecoderAmrImpl(const AudioDecoderAmrImpl&) = delete;
  AudioDecoderAmrImpl& operator=(const AudioDecoderAmrImpl&) = delete;

  int SampleRateHz() const override { return 16000; }
  size_t Channels() const override { return 1; }
  int Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
             SpeechType* speech_type) override;
  // Frames in the payload times 320, or -1 for a payload that does not parse.
  int PacketDuration(std::span<const uint8_t> encoded) const override;
  void Reset() override {}

 private:
  void* state_ = nullptr;
};

}  // namespace webrtc
