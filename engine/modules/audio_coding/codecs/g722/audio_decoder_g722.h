/*
 * Declares a mono G.722 decoder obtained through a factory, so that callers get either an opened
 * object or null.
 */
#pragma once

#include <memory>

#include "engine/api/audio_codecs/audio_decoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace webrtc {

// G.722 over libavcodec's decoder: one byte gives two 16 kHz samples.
class AudioDecoderG722 : public AudioDecoder {
 public:
  static std::unique_ptr<AudioDecoderG722> Create();
  ~AudioDecoderG722() override;

  int SampleRateHz() const override { return 16000; }
  // Half the audio rate: a 20 ms packet advances the RTP clock by 160 but yields 320 samples.
  int RtpTimestampRateHz() const override { return 8000; }
  size_t Channels() const override { return 1; }
  int Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
             SpeechType* speech_type) override;
  // Counted in 16 kHz samples, not RTP ticks: 160 bytes give 320.
  int PacketDuration(std::span<const uint8_t> encoded) const override { return int(encoded.size() * 2); }
  void Reset() override;

 private:
  AudioDecoderG722() = default;
  bool Open();
  void Close();
  // Owned here and released by Close.
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace webrtc
