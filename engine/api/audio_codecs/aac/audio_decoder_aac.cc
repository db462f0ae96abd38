/*
 * Maps AAC formats from SDP to a decoder configuration and builds the decoder from it. SdpToConfig
 * checks the field trial and the format, starts from the SDP rate and channel count, and for LATM
 * with an out-of-band config lets GetInfoFromConfig replace them with what the StreamMuxConfig
 * says. A config that does not parse is logged and does not reject the format. MakeAudioDecoder
 * then takes the finished Config.
 */
#include "engine/api/audio_codecs/aac/audio_decoder_aac.h"

#include "engine/modules/audio_coding/codecs/aac/audio_decoder_aac.h"
#include "engine/modules/audio_coding/codecs/aac/latm_stream_mux_config.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

bool IsAacFormat(const SdpAudioFormat& f) {
  return (CodecNameEquals(f.name, "MP4A-ADTS") || CodecNameEquals(f.name, "MP4A-LATM")) &&
         (f.clockrate_hz == 48000 || f.clockrate_hz == 44100) && (f.num_channels == 1 || f.num_channels == 2);
}

// Keys compare without regard to case. The result points into the parameters of `f`, so it must
// not outlive them; null means the key is absent.
const std::string* FindParam(const SdpAudioFormat& f, const std::string& key) {
  for (const auto& [k, v] : f.parameters) {
    if (CodecNameEquals(k, key)) return &v;
  }
  return nullptr;
}

}  // namespace

bool AudioDecoderAac::Enabled() { return field_trial::IsEnabled("MRTC.Aac.Codec"); }

bool AudioDecoderAac::GetInfoFromConfig(const SdpAudioFormat& format, Config* config) {
  const std::string* value = FindParam(format, "config");
  if (!value) return false;
  bool ok = false;
  // Two hex digits make one byte, so an odd length cannot be a whole config.
  if (value->empty() || value->size() % 2 != 0) {
    RTC_LOG(LS_WARNING) << "invalidLATM SMC length config:" << *value;
  } else {
    RTC_LOG(LS_INFO) << "LATM SMC config:" << *value;
    if (auto smc = LatmStreamMuxConfig::ParseHex(*value)) {
      config->channels = static_cast<uint32_t>(smc->channel_configuration);
      config->decoder_rate_hz = smc->sampling_rate_hz;
      config->object_type = smc->audio_object_type;
      // MPEG-4 object type 5 is SBR and 29 is PS, which builds on SBR, so 29 sets both flags.
      config->sbr = smc->audio_object_type == 5 || smc->audio_object_type == 29;
      config->ps = smc->audio_object_type == 29;
      config->config = smc->bytes;
      RTC_LOG(LS_INFO) << "LATM SMC parsed: object type " << smc->audio_object_type << ", rate "
                       << smc->sampling_rate_hz << ", channels " << smc->channel_configuration << ", sbr "
                       << config->sbr << ", ps " << config->ps;
      ok = true;
    }
  }
  // SBR doubles the core rate and PS turns mono into stereo: type 29 at 24000 Hz with 1 channel
  // becomes 48000 Hz with 2 channels.
  if (config->sbr) config->decoder_rate_hz *= 2;
  if (config->ps) config->channels *= 2;
  return ok;
}

std::optional<AudioDecoderAac::Config> AudioDecoderAac::SdpToConfig(const SdpAudioFormat& format) {
  if (!Enabled()) {
    RTC_LOG(LS_VERBOSE) << "SdpToConfig MRTC.Aac.Codec is disable.";
    return std::nullopt;
  }
  RTC_LOG(LS_VERBOSE) << "SdpToConfig MRTC.Aac.Codec is enable.";
  if (!IsAacFormat(format)) {
    RTC_LOG(LS_VERBOSE) << "SdpToConfig invalid audio config.";
    return std::nullopt;
  }
  Config config;
  // Set before the config is read, so that a config that is absent or does not parse leaves the
  // SDP values in place.
  config.channels = static_cast<uint32_t>(format.num_channels);
  config.decoder_rate_hz = format.clockrate_hz;
  if (CodecNameEquals(format.name, "MP4A-LATM")) {
    config.use_latm = true;
    const std::string* cp = FindParam(format, "cpresent");
    config.cpresent = cp && *cp == "1";
    if (!config.cpresent) {
      if (!GetInfoFromConfig(format, &config)) RTC_LOG(LS_WARNING) << "SdpToConfig GetInfoFromConfig fault.";
      // A config may parse and still give 0 for the rate or the channels; both then return to the
      // SDP values together.
      if (config.channels == 0 || config.decoder_rate_hz == 0) {
        RTC_LOG(LS_WARNING) << "SdpToConfig get fault config channel(" << config.channels << "), rate("
                            << config.decoder_rate_hz << ")";
        config.channels = static_cast<uint32_t>(format.num_channels);
        config.decoder_rate_hz = format.clockrate_hz;
      }
    }
  }
  RTC_LOG(LS_INFO) << "SdpToConfig  config codec name:" << format.name << ", channels:" << config.channels
                   << ", decoder rate:" << config.decoder_rate_hz << ", cpresent:" << config.cpresent
                   << ", extra_data_size:" << config.config.size();
  return config;
}

void AudioDecoderAac::AppendSupportedDecoders(std::vector<AudioCodecSpec>* specs) {
  if (!Enabled()) {
    RTC_LOG(LS_VERBOSE) << "AppendSupportedDecoders MRTC.Aac.Codec is disable.";
    return;
  }
  for (const char* name : {"MP4A-ADTS", "MP4A-LATM"}) {
    // Stereo goes ahead of mono, and 48000 ahead of 44100 within each, which makes 4 entries per
    // name and 8 in total.
    for (size_t channels : {2, 1}) {
      for (int rate : {48000, 44100}) {
        specs->push_back({SdpAudioFormat(name, rate, channels), AudioCodecInfo{rate, channels, 64000, 6000, 512000}});
      }
    }
  }
}

std::unique_ptr<AudioDecoder> AudioDecoderAac::MakeAudioDecoder(const Config& config) {
  RTC_LOG(LS_INFO) << "MakeAudioDecoder clockrate_hz:" << config.clockrate_hz << ", decoder rate:"
                   << config.decoder_rate_hz << ", channels:" << config.channels << ", latm:" << config.use_latm;
  auto decoder = std::make_unique<AudioDecoderAacImpl>(config);
  // The constructor cannot return a failure, so ok() is asked here and the caller gets null
  // instead of an unusable decoder.
  if (!decoder->ok()) return nullptr;
  return decoder;
}

}  // namespace webrtc
