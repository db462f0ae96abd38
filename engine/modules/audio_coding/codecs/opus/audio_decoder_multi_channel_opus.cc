/*
 * Decodes Opus packets that carry several streams into interleaved 48 kHz PCM. The SDP parameters
 * are checked and turned into a config, the config creates a libopus multistream decoder, and that
 * decoder's state then serves both real packets and concealment of lost ones. Decoding and
 * concealment return samples over all channels, whereas packet duration is per channel.
 */
#include "engine/modules/audio_coding/codecs/opus/audio_decoder_multi_channel_opus.h"

#include <opus/opus.h>
#include <opus/opus_multistream.h>
#include <strings.h>

#include <charconv>
#include <string>

namespace webrtc {
namespace {

// A missing key and a malformed value look the same to the caller. The whole text must be a
// number, so "4x" and " 4" fail.
std::optional<int> Number(const SdpAudioFormat& format, const char* key) {
  auto it = format.parameters.find(key);
  if (it == format.parameters.end()) return std::nullopt;
  int value = 0;
  const auto* end = it->second.data() + it->second.size();
  auto [p, ec] = std::from_chars(it->second.data(), end, value);
  if (ec != std::errc() || p != end) return std::nullopt;
  return value;
}

}  // namespace

// Example: 6 channels, num_streams 4, coupled_streams 2, channel_mapping "0,4,1,2,3,5". Coupled
// streams decode to two channels each, so there are 4 + 2 = 6 decoded channels and valid indexes
// run from 0 to 5.
std::optional<AudioDecoderMultiChannelOpus::Config> AudioDecoderMultiChannelOpus::SdpToConfig(
    const SdpAudioFormat& format) {
  if (strcasecmp(format.name.c_str(), "multiopus") != 0 || format.clockrate_hz != 48000) return std::nullopt;
  Config c;
  c.num_channels = static_cast<int>(format.num_channels);
  auto streams = Number(format, "num_streams");
  auto coupled = Number(format, "coupled_streams");
  auto mapping = format.parameters.find("channel_mapping");
  if (!streams || !coupled || mapping == format.parameters.end()) return std::nullopt;
  c.num_streams = *streams;
  c.coupled_streams = *coupled;
  if (c.num_channels < 1 || c.num_channels > 255 || c.num_streams < 1 || c.coupled_streams < 0 ||
      c.coupled_streams > c.num_streams || c.num_streams + c.coupled_streams > 255) {
    return std::nullopt;
  }
  const std::string& text = mapping->second;
  size_t start = 0;
  // The bound includes the end of the text, so an empty list or a trailing comma yields an empty
  // entry, which from_chars rejects.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    int index = -1;
    auto [p, ec] = std::from_chars(text.data() + start, text.data() + comma, index);
    if (ec != std::errc() || p != text.data() + comma || index < 0 || index > 255) return std::nullopt;
    // 255 is a silent channel; any other index names a decoded channel.
    if (index != 255 && index >= c.num_streams + c.coupled_streams) return std::nullopt;
    c.channel_mapping.push_back(static_cast<uint8_t>(index));
    start = comma + 1;
  }
  if (static_cast<int>(c.channel_mapping.size()) != c.num_channels) return std::nullopt;
  return c;
}

std::unique_ptr<AudioDecoderMultiChannelOpus> AudioDecoderMultiChannelOpus::Create(const Config& config) {
  // libopus reads num_channels entries through a bare pointer, so a shorter mapping would be read
  // past its end.
  if (static_cast<int>(config.channel_mapping.size()) != config.num_channels) return nullptr;
  int error = 0;
  OpusMSDecoder* d = opus_multistream_decoder_create(48000, config.num_channels, config.num_streams,
                                                     config.coupled_streams, config.channel_mapping.data(), &error);
  if (!d || error != OPUS_OK) {
    if (d) opus_multistream_decoder_destroy(d);
    return nullptr;
  }
  return std::unique_ptr<AudioDecoderMultiChannelOpus>(
      new AudioDecoderMultiChannelOpus(d, static_cast<size_t>(config.num_channels)));
}

AudioDecoderMultiChannelOpus::~AudioDecoderMultiChannelOpus() { opus_multistream_decoder_destroy(decoder_); }

int AudioDecoderMultiChannelOpus::Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
                                         SpeechType* speech_type) {
  if (speech_type) *speech_type = kSpeech;
  // libopus treats an empty packet as a loss and would conceal it; that is left to DecodePlc.
  if (encoded.empty()) return -1;
  const int frames = opus_multistream_decode(decoder_, encoded.data(), static_cast<opus_int32>(encoded.size()),
                                             decoded, static_cast<int>(max_samples / channels_), 0);
  return frames < 0 ? -1 : frames * static_cast<int>(channels_);
}

int AudioDecoderMultiChannelOpus::PacketDuration(std::span<const uint8_t> encoded) const {
  if (encoded.empty()) return -1;
  // Every stream of a packet has the same duration: the first one's tells.
  const int frames = opus_packet_get_nb_samples(encoded.data(), static_cast<opus_int32>(encoded.size()), 48000);
  return frames < 0 ? -1 : frames;
}

// Null data asks libopus to conceal a loss from its current state. The frames argument is per
// channel and must be a multiple of 2.5 ms, 120 at 48 kHz; decoded needs room for frames times
// channels. An error yields 0 samples.
size_t AudioDecoderMultiChannelOpus::DecodePlc(size_t frames, int16_t* decoded) {
  const int n = opus_multistream_decode(decoder_, nullptr, 0, decoded, static_cast<int>(frames), 0);
  return n < 0 ? 0 : static_cast<size_t>(n) * channels_;
}

// Clears the decoding history in place; the stream layout and mapping stay.
void AudioDecoderMultiChannelOpus::Reset() { opus_multistream_decoder_ctl(decoder_, OPUS_RESET_STATE); }

}  // namespace webrtc
