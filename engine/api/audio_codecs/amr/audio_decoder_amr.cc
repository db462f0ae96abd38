/*
 * Provides the receiving side of AMR-WB by borrowing the encoder's format check, SDP format and
 * codec info, so a change to those affects both directions. A matching format yields the default
 * Config, and MakeAudioDecoder does not read it.
 */
#include "engine/api/audio_codecs/amr/audio_decoder_amr.h"

#include "engine/api/audio_codecs/amr/audio_encoder_amr.h"
#include "engine/modules/audio_coding/codecs/amr/audio_decoder_amr.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {

std::optional<AudioDecoderAmr::Config> AudioDecoderAmr::SdpToConfig(const SdpAudioFormat& format) {
  if (!AudioEncoderAmr::SdpToConfig(format)) return std::nullopt;
  return Config{};
}

void AudioDecoderAmr::AppendSupportedDecoders(std::vector<AudioCodecSpec>* specs) {
  specs->push_back({AudioEncoderAmr::Format(), AudioEncoderAmr::Info()});
}

std::unique_ptr<AudioDecoder> AudioDecoderAmr::MakeAudioDecoder(const Config&) {
  RTC_LOG(LS_INFO) << "MakeAudioDecoder AMR-WB";
  return std::make_unique<AudioDecoderAmrImpl>();
}

}  // namespace webrtc
