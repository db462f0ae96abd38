/*
 * Defines the interfaces through which codecs are listed, queried and created from SDP formats.
 * Ownership of a created encoder or decoder passes to the caller.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/api/audio_codecs/audio_decoder.h"
#include "engine/api/audio_codecs/audio_encoder.h"
#include "engine/api/audio_codecs/audio_format.h"

namespace webrtc {

class AudioEncoderFactory {
 public:
  virtual ~AudioEncoderFactory() = default;
  virtual std::vector<AudioCodecSpec> GetSupportedEncoders() = 0;
  // Describes the encoder for a format without creating one; nullopt stands for no match.
  virtual std::optional<AudioCodecInfo> QueryAudioEncoder(const SdpAudioFormat& format) = 0;
  // Null when the format is not one of the factory's.
  virtual std::unique_ptr<AudioEncoder> MakeAudioEncoder(int payload_type, const SdpAudioFormat& format) = 0;
};

class AudioDecoderFactory {
 public:
  virtual ~AudioDecoderFactory() = default;
  virtual std::vector<AudioCodecSpec> GetSupportedDecoders() = 0;
  // Answers for a format without building a decoder, so creation can still fail afterwards.
  virtual bool IsSupportedDecoder(const SdpAudioFormat& format) = 0;
  virtual std::unique_ptr<AudioDecoder> MakeAudioDecoder(const SdpAudioFormat& format) = 0;
};

}  // namespace webrtc
