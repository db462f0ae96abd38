/*
 * Implements the built-in encoder and decoder factories. Both get their lists from Advertised, and
 * both resolve a requested format by trying the codecs one after another until one accepts it. The
 * lists are narrower than what can be made: G.722, multi-channel Opus and two-channel G.711 are
 * created on request although they are not listed. Adding a codec therefore means touching the
 * query or support check and the matching Make method together, and Advertised as well if it is to
 * be offered.
 */
#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"

#include <cstdlib>

#include "engine/api/audio_codecs/aac/audio_decoder_aac.h"
#include "engine/api/audio_codecs/amr/audio_decoder_amr.h"
#include "engine/api/audio_codecs/amr/audio_encoder_amr.h"
#include "engine/modules/audio_coding/codecs/g711/audio_decoder_pcm.h"
#include "engine/modules/audio_coding/codecs/g711/audio_encoder_pcm.h"
#include "engine/modules/audio_coding/codecs/g722/audio_decoder_g722.h"
#include "engine/modules/audio_coding/codecs/g722/audio_encoder_g722.h"
#include "engine/modules/audio_coding/codecs/opus/audio_decoder_multi_channel_opus.h"
#include "engine/modules/audio_coding/codecs/opus/audio_decoder_opus.h"
#include "engine/modules/audio_coding/codecs/opus/audio_encoder_opus.h"

namespace webrtc {
namespace {

// atoi gives 0 for text that is not a number, so "abc", "0" and negative values end in the
// fallback just as a missing ptime does.
int Ptime(const SdpAudioFormat& format, int fallback) {
  auto it = format.parameters.find("ptime");
  if (it == format.parameters.end()) return fallback;
  int v = std::atoi(it->second.c_str());
  return v > 0 ? v : fallback;
}

// Takes one or two channels, while the advertised entries are mono.
bool IsPcm(const SdpAudioFormat& f, const char* name) {
  return CodecNameEquals(f.name, name) && f.clockrate_hz == 8000 && f.num_channels >= 1 && f.num_channels <= 2;
}

// Made on request only, never advertised.
bool IsG722(const SdpAudioFormat& f) {
  return CodecNameEquals(f.name, "G722") && f.clockrate_hz == 8000 && f.num_channels == 1;
}

// The list, in lookup order: Opus, AMR-WB, G.711, then AAC (receive only, behind its trial).
// Multi-channel Opus ("multiopus") is made after Opus but never listed.
std::vector<AudioCodecSpec> Advertised(bool decoders) {
  // Opus is always written as 48000/2 in SDP, whatever is really sent; the info beside it gives 1
  // channel as the default to encode.
  std::vector<AudioCodecSpec> specs = {
      {SdpAudioFormat("opus", 48000, 2, {{"minptime", "10"}, {"useinbandfec", "1"}}),
       AudioCodecInfo{48000, 1, 32000, 6000, 510000}},
  };
  // Used for both directions, since the AMR-WB decoder traits append the same format and info.
  AudioEncoderAmr::AppendSupportedEncoders(&specs);
  specs.push_back({SdpAudioFormat("PCMU", 8000, 1), AudioCodecInfo{8000, 1, 64000, 64000, 64000}});
  specs.push_back({SdpAudioFormat("PCMA", 8000, 1), AudioCodecInfo{8000, 1, 64000, 64000, 64000}});
  // No AAC encoder is advertised: sending AAC is not supported.
  if (decoders) AudioDecoderAac::AppendSupportedDecoders(&specs);
  return specs;
}

// Query and Make test the codecs in the same order, so the info returned describes the encoder
// that would be made.
class BuiltinEncoderFactory : public AudioEncoderFactory {
 public:
  std::vector<AudioCodecSpec> GetSupportedEncoders() override { return Advertised(false); }
  std::optional<AudioCodecInfo> QueryAudioEncoder(const SdpAudioFormat& f) override {
    if (auto config = AudioEncoderOpus::SdpToConfig(f)) return AudioEncoderOpus::QueryAudioEncoder(*config);
    if (auto config = AudioEncoderAmr::SdpToConfig(f)) return AudioEncoderAmr::QueryAudioEncoder(*config);
    if (IsPcm(f, "PCMU") || IsPcm(f, "PCMA")) {
      // G.711 needs 64000 bps per channel: mono gives 64000, stereo 2 * 64000 = 128000, which is
      // also the upper limit.
      return AudioCodecInfo{8000, f.num_channels, int(64000 * f.num_channels), 64000, 128000};
    }
    // The SDP clock for G.722 is 8000 although the audio is sampled at 16000, so the info differs
    // from the format matched above.
    if (IsG722(f)) return AudioCodecInfo{16000, 1, 64000, 64000, 64000};
    return std::nullopt;
  }
  std::unique_ptr<AudioEncoder> MakeAudioEncoder(int payload_type, const SdpAudioFormat& f) override {
    if (auto config = AudioEncoderOpus::SdpToConfig(f)) {
      // The Opus encoder takes its payload type from the config, so it has to be set before
      // Create.
      config->payload_type = payload_type;
      return AudioEncoderOpus::Create(*config);
    }
    if (auto config = AudioEncoderAmr::SdpToConfig(f)) return AudioEncoderAmr::MakeAudioEncoder(*config, payload_type);
    // Packets last 20 ms unless the format has a usable ptime.
    if (IsPcm(f, "PCMU")) return std::make_unique<AudioEncoderPcm>(AudioEncoderPcm::Law::kU, payload_type, f.num_channels, Ptime(f, 20));
    if (IsPcm(f, "PCMA")) return std::make_unique<AudioEncoderPcm>(AudioEncoderPcm::Law::kA, payload_type, f.num_channels, Ptime(f, 20));
    if (IsG722(f)) return AudioEncoderG722::Create(payload_type, Ptime(f, 20));
    return nullptr;
  }
};

class BuiltinDecoderFactory : public AudioDecoderFactory {
 public:
  std::vector<AudioCodecSpec> GetSupportedDecoders() override { return Advertised(true); }
  // Has to accept the same formats as MakeAudioDecoder below. True means that a codec claims the
  // format, not that creation succeeds: the AAC decoder can still come back null.
  bool IsSupportedDecoder(const SdpAudioFormat& f) override {
    return AudioEncoderOpus::SdpToConfig(f).has_value() ||
           AudioDecoderMultiChannelOpus::SdpToConfig(f).has_value() || AudioDecoderAmr::SdpToConfig(f).has_value() ||
           IsPcm(f, "PCMU") || IsPcm(f, "PCMA") || IsG722(f) || AudioDecoderAac::SdpToConfig(f).has_value();
  }
  std::unique_ptr<AudioDecoder> MakeAudioDecoder(const SdpAudioFormat& f) override {
    // The encoder's format check serves decoding too; the channel count comes from the parameter
    // below.
    if (auto config = AudioEncoderOpus::SdpToConfig(f)) {
      // Decode in stereo only when the far end says it sends stereo.
      auto it = f.parameters.find("sprop-stereo");
      return AudioDecoderOpus::Create(it != f.parameters.end() && it->second == "1" ? 2 : 1);
    }
    // Usable, never advertised.
    if (auto config = AudioDecoderMultiChannelOpus::SdpToConfig(f)) return AudioDecoderMultiChannelOpus::Create(*config);
    if (auto config = AudioDecoderAmr::SdpToConfig(f)) return AudioDecoderAmr::MakeAudioDecoder(*config);
    if (IsPcm(f, "PCMU")) return std::make_unique<AudioDecoderPcm>(AudioEncoderPcm::Law::kU, f.num_channels);
    if (IsPcm(f, "PCMA")) return std::make_unique<AudioDecoderPcm>(AudioEncoderPcm::Law::kA, f.num_channels);
    if (IsG722(f)) return AudioDecoderG722::Create();
    // Tried last; while the trial is off SdpToConfig gives nullopt, and an AAC format falls
    // through to null.
    if (auto config = AudioDecoderAac::SdpToConfig(f)) return AudioDecoderAac::MakeAudioDecoder(*config);
    return nullptr;
  }
};

}  // namespace

// Each call makes a new factory. Neither built-in factory has state of its own, so separate
// instances give the same answers.
std::shared_ptr<AudioEncoderFactory> CreateBuiltinAudioEncoderFactory() {
  return std::make_shared<BuiltinEncoderFactory>();
}
std::shared_ptr<AudioDecoderFactory> CreateBuiltinAudioDecoderFactory() {
  return std::make_shared<BuiltinDecoderFactory>();
}

}  // namespace webrtc
