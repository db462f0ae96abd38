/*
 * Turns Opus packets into interleaved 16-bit PCM at 48 kHz with one libopus decoder. Decode and
 * DecodePlc advance the same decoder state, so calls must follow playout order; Reset clears it.
 */
#include "engine/modules/audio_coding/codecs/opus/audio_decoder_opus.h"

#include <opus/opus.h>

namespace webrtc {

std::unique_ptr<AudioDecoderOpus> AudioDecoderOpus::Create(size_t num_channels) {
  if (num_channels != 1 && num_channels != 2) return nullptr;
  int error = 0;
  OpusDecoder* d = opus_decoder_create(48000, int(num_channels), &error);
  if (!d || error != OPUS_OK) return nullptr;
  return std::unique_ptr<AudioDecoderOpus>(new AudioDecoderOpus(d, num_channels));
}

AudioDecoderOpus::~AudioDecoderOpus() { opus_decoder_destroy(decoder_); }

int AudioDecoderOpus::Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
                             SpeechType* speech_type) {
  if (speech_type) *speech_type = encoded.size() <= 2 ? kComfortNoise : kSpeech;
  if (encoded.empty()) return -1;
  // libopus counts frames per channel: max_samples of 1920 in stereo gives room for 960 frames,
  // and 960 decoded frames return 1920.
  int frames = opus_decode(decoder_, encoded.data(), int(encoded.size()), decoded,
                           int(max_samples / channels_), 0);
  return frames < 0 ? -1 : frames * int(channels_);
}

int AudioDecoderOpus::PacketDuration(std::span<const uint8_t> encoded) const {
  if (encoded.empty()) return -1;
  // Needs no decoder state. The result is per channel, so 20 ms gives 960 in mono and stereo
  // alike.
  int frames = opus_packet_get_nb_samples(encoded.data(), int(encoded.size()), 48000);
  return frames < 0 ? -1 : frames;
}

// A null packet makes libopus conceal; failure returns 0 here, not -1.
size_t AudioDecoderOpus::DecodePlc(size_t frames, int16_t* decoded) {
  // Opus conceals in steps of 2.5 ms; ask for whole 10 ms blocks.
  int n = opus_decode(decoder_, nullptr, 0, decoded, int(frames), 0);
  return n < 0 ? 0 : size_t(n) * channels_;
}

void AudioDecoderOpus::Reset() { opus_decoder_ctl(decoder_, OPUS_RESET_STATE); }

}  // namespace webrtc
