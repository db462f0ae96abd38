/*
 * Gathers PCM blocks until one packet's worth is waiting, then encodes it with libopus.
 * SdpToConfig turns a negotiated format into a configuration; Create checks it, makes the encoder
 * and applies the settings through Configure. After that only the waiting samples, their time
 * stamp and the libopus state change, and Reset drops the samples and the state.
 */
#include "engine/modules/audio_coding/codecs/opus/audio_encoder_opus.h"

#include <opus/opus.h>

#include <algorithm>

#include <cstdlib>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {

AudioEncoderOpusConfig::AudioEncoderOpusConfig() {
  // The trial replaces the default complexity in each new configuration, including those
  // SdpToConfig builds. Text that is not a number reads as 0, a valid complexity; 12 becomes 10.
  std::string value = field_trial::FindFullName("MRTC.Audio.Codec.Complex");
  if (!value.empty()) {
    complexity = std::atoi(value.c_str());
    RTC_LOG(LS_INFO) << "set opus complexity: " << complexity;
    // Out of range would make no encoder at all (IsOk): use the nearest valid complexity instead.
    if (complexity < 0 || complexity > 10) {
      int clamped = complexity < 0 ? 0 : 10;
      RTC_LOG(LS_WARNING) << "opus complexity " << complexity << " outside 0-10, using " << clamped;
      complexity = clamped;
    }
  }
}

bool AudioEncoderOpusConfig::IsOk() const {
  if (frame_size_ms != 10 && frame_size_ms != 20 && frame_size_ms != 40 && frame_size_ms != 60) return false;
  if (num_channels != 1 && num_channels != 2) return false;
  if (sample_rate_hz != 48000) return false;
  if (bitrate_bps && (*bitrate_bps < 6000 || *bitrate_bps > 510000)) return false;
  if (complexity < 0 || complexity > 10) return false;
  if (low_rate_complexity < 0 || low_rate_complexity > 10) return false;
  return true;
}

std::optional<AudioEncoderOpusConfig> AudioEncoderOpus::SdpToConfig(const SdpAudioFormat& format) {
  // The format must say two channels even for mono; the "stereo" parameter decides how many are
  // encoded.
  if (!CodecNameEquals(format.name, "opus") || format.clockrate_hz != 48000 || format.num_channels != 2) {
    return std::nullopt;
  }
  AudioEncoderOpusConfig config;
  auto param = [&](const char* key) -> std::optional<std::string> {
    auto it = format.parameters.find(key);
    if (it == format.parameters.end()) return std::nullopt;
    return it->second;
  };
  config.num_channels = param("stereo") == "1" ? 2 : 1;
  if (auto v = param("maxaveragebitrate")) {
    int rate = std::atoi(v->c_str());
    // 1000 becomes 6000, while 0 or text that is not a number leaves the default of 32000, so IsOk
    // cannot fail on the bitrate.
    if (rate > 0) config.bitrate_bps = std::clamp(rate, 6000, 510000);
  }
  config.fec_enabled = param("useinbandfec") == "1";
  config.dtx_enabled = param("usedtx") == "1";
  config.cbr_enabled = param("cbr") == "1";
  if (auto v = param("ptime")) {
    int ptime = std::atoi(v->c_str());
    // Rounds down to a supported length: 30 gives 20 and 100 gives 60. Values from 1 to 9 rise to
    // 10, and 0 or less gives 20.
    config.frame_size_ms = ptime >= 60 ? 60 : ptime >= 40 ? 40 : ptime >= 20 ? 20 : ptime > 0 ? 10 : 20;
  }
  return config;
}

AudioCodecInfo AudioEncoderOpus::QueryAudioEncoder(const AudioEncoderOpusConfig& config) {
  return AudioCodecInfo{48000, config.num_channels, config.bitrate_bps.value_or(32000), 6000, 510000};
}

std::unique_ptr<AudioEncoderOpus> AudioEncoderOpus::Create(const AudioEncoderOpusConfig& config) {
  if (!config.IsOk()) return nullptr;
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(
      config.sample_rate_hz, int(config.num_channels),
      config.application == AudioEncoderOpusConfig::ApplicationMode::kVoip ? OPUS_APPLICATION_VOIP
                                                                          : OPUS_APPLICATION_AUDIO,
      &error);
  if (!encoder || error != OPUS_OK) return nullptr;
  std::unique_ptr<AudioEncoderOpus> e(new AudioEncoderOpus(config, encoder));
  // `e` already owns the encoder, so its destructor frees it on this path.
  if (!e->Configure()) return nullptr;
  return e;
}

AudioEncoderOpus::AudioEncoderOpus(const AudioEncoderOpusConfig& config, OpusEncoder* encoder)
    : config_(config), encoder_(encoder) {}

AudioEncoderOpus::~AudioEncoderOpus() { opus_encoder_destroy(encoder_); }

bool AudioEncoderOpus::Configure() {
  bool ok = opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(config_.bitrate_bps.value_or(32000))) == OPUS_OK;
  // `&=` does not short-circuit, so each setting is tried even after one fails.
  ok &= opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(config_.complexity)) == OPUS_OK;
  ok &= opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(config_.fec_enabled ? 1 : 0)) == OPUS_OK;
  ok &= opus_encoder_ctl(encoder_, OPUS_SET_DTX(config_.dtx_enabled ? 1 : 0)) == OPUS_OK;
  ok &= opus_encoder_ctl(encoder_, OPUS_SET_VBR(config_.cbr_enabled ? 0 : 1)) == OPUS_OK;
  return ok;
}

void AudioEncoderOpus::Reset() {
  pending_.clear();
  opus_encoder_ctl(encoder_, OPUS_RESET_STATE);
}

AudioEncoder::EncodedInfo AudioEncoderOpus::EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                                                       std::vector<uint8_t>* encoded) {
  // The packet carries the time stamp of its first block, not of the one that completes it.
  if (pending_.empty()) first_timestamp_ = rtp_timestamp;
  pending_.insert(pending_.end(), audio.begin(), audio.end());
  EncodedInfo info;
  info.payload_type = config_.payload_type;
  // 48 samples per ms and channel: 20 ms is 960 frames, so stereo waits for 1920 samples, and
  // until then nothing is appended.
  const size_t frames = size_t(config_.frame_size_ms) * 48;
  if (pending_.size() < frames * config_.num_channels) return info;
  size_t offset = encoded->size();
  // Appends behind bytes already in `encoded`. An Opus frame takes at most 1275 bytes and 60 ms
  // needs three 20 ms frames; the surplus is cut off after encoding.
  encoded->resize(offset + 1275 * 3);
  int n = opus_encode(encoder_, pending_.data(), int(frames), encoded->data() + offset, 1275 * 3);
  // Cleared before the error check, so a failed packet is dropped and the next block starts a new
  // one.
  pending_.clear();
  if (n < 0) {
    encoded->resize(offset);
    return info;
  }
  encoded->resize(offset + size_t(n));
  info.encoded_bytes = size_t(n);
  info.encoded_timestamp = first_timestamp_;
  // A one- or two-byte packet is DTX silence.
  info.speech = n > 2;
  return info;
}

}  // namespace webrtc
