/*
 * Describes AMR-WB for sending and builds its encoder. Format and Info are also what the decoder
 * traits advertise, and SdpToConfig is their format check too, so edits here reach receiving as
 * well.
 */
#include "engine/api/audio_codecs/amr/audio_encoder_amr.h"

#include "engine/modules/audio_coding/codecs/amr/audio_encoder_amr.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {

SdpAudioFormat AudioEncoderAmr::Format() { return SdpAudioFormat("AMR-WB", 16000, 1, {{"octet-align", "1"}}); }

// Default, minimum and maximum are equal, which leaves no range for bitrate adaptation.
AudioCodecInfo AudioEncoderAmr::Info() { return AudioCodecInfo{16000, 1, 20000, 20000, 20000}; }

std::optional<AudioEncoderAmr::Config> AudioEncoderAmr::SdpToConfig(const SdpAudioFormat& format) {
  // The name matches in any case, but the clock rate must be exactly 16000.
  if (!CodecNameEquals(format.name, "AMR-WB") || format.clockrate_hz != 16000) return std::nullopt;
  return Config{};
}

void AudioEncoderAmr::AppendSupportedEncoders(std::vector<AudioCodecSpec>* specs) {
  specs->push_back({Format(), Info()});
}

AudioCodecInfo AudioEncoderAmr::QueryAudioEncoder(const Config& config) {
  return AudioCodecInfo{config.sample_rate_hz, static_cast<size_t>(config.num_channels), 20000, 20000, 20000};
}

std::unique_ptr<AudioEncoder> AudioEncoderAmr::MakeAudioEncoder(const Config& config, int payload_type) {
  RTC_LOG(LS_INFO) << "MakeAudioEncoder AMR-WB, payload type " << payload_type;
  auto encoder = std::make_unique<AudioEncoderAmrImpl>(payload_type, config.num_channels, config.sample_rate_hz);
  // An encoder that failed to set itself up becomes null, which callers must expect.
  if (!encoder->ok()) return nullptr;
  return encoder;
}

}  // namespace webrtc
