#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace webrtc {

// Decodes packets into 16-bit interleaved audio. Not thread-safe: used by one NetEq.
class AudioDecoder {
 public:
  enum SpeechType { kSpeech = 1, kComfortNoise = 2 };

  virtual ~AudioDecoder() = default;

  virtual int SampleRateHz() const = 0;
  virtual size_t Channels() const = 0;
  virtual int RtpTimestampRateHz() const { return SampleRateHz(); }
  // Decodes one packet into at most `max_samples` samples (all channels); returns the samples
  // written or -1. Hostile packets give -1, never a write past `max_samples`.
  virtual int Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
                     SpeechType* speech_type) = 0;
  // Frames per channel the packet decodes to, or -1 when that is not known without decoding.
  virtual int PacketDuration(std::span<const uint8_t> encoded) const = 0;
  // Codecs with their own concealment produce it here (Opus); the others leave it to NetEq.
  virtual bool HasDecodePlc() const { return false; }
  virtual size_t DecodePlc(size_t frames, int16_t* decoded) { return 0; }
  virtual void Reset() = 0;
};

}  // namespace webrtc
