// Hostile RTP into an audio receive stream (parser, audio-level extension, NetEq, the decoders).
#include <cstddef>
#include <cstdint>

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/audio/audio_receive_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto factory = webrtc::CreateBuiltinAudioDecoderFactory();
  webrtc::AudioReceiveStream::Config config;
  config.remote_ssrc = 0x01020304;
  config.decoder_map[111] = webrtc::SdpAudioFormat("opus", 48000, 2);
  config.decoder_map[0] = webrtc::SdpAudioFormat("PCMU", 8000, 1);
  config.decoder_map[9] = webrtc::SdpAudioFormat("G722", 8000, 1);
  config.audio_level_extension_id = 1;
  webrtc::AudioReceiveStream stream(config, factory);
  webrtc::AudioFrame frame;
  // The input is a sequence of packets, each preceded by a one-byte length.
  size_t pos = 0;
  int64_t now = 0;
  while (pos < size) {
    size_t len = data[pos++];
    if (len > size - pos) len = size - pos;
    stream.DeliverRtp(std::span<const uint8_t>(data + pos, len), now);
    pos += len;
    now += 10;
    stream.GetAudioFrameWithInfo(48000, &frame);
  }
  return 0;
}
