/*
 * Declares the Opus encoder and its configuration. A configuration comes from SdpToConfig or is
 * filled by hand, must pass IsOk inside Create, and is then held as a const copy, so a change of
 * settings takes a new encoder.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/api/audio_codecs/audio_encoder.h"
#include "engine/api/audio_codecs/audio_format.h"

struct OpusEncoder;

namespace webrtc {

struct AudioEncoderOpusConfig {
  enum class ApplicationMode { kVoip, kAudio };
  // Reads "MRTC.Audio.Codec.Complex" for the complexity (absent: 5).
  AudioEncoderOpusConfig();
  // Create refuses a configuration that fails this before it calls libopus.
  bool IsOk() const;

  int frame_size_ms = 20;
  int sample_rate_hz = 48000;
  size_t num_channels = 1;
  ApplicationMode application = ApplicationMode::kVoip;
  // Unset passes IsOk and means 32000 for the encoder and for GetTargetBitrate.
  std::optional<int> bitrate_bps = 32000;
  bool fec_enabled = false;
  bool cbr_enabled = false;
  int max_playback_rate_hz = 48000;
  int complexity = 5;
  int low_rate_complexity = 5;
  int complexity_threshold_bps = 12500;
  int complexity_threshold_window_bps = 1500;
  bool dtx_enabled = false;
  std::vector<int> supported_frame_lengths_ms;
  int uplink_bandwidth_update_interval_ms = 200;
  // SdpToConfig leaves this at -1; it must be set before Create to reach the info of each packet.
  int payload_type = -1;
};

// Opus at 48 kHz over libopus. The SDP format's "stereo", "maxaveragebitrate", "useinbandfec",
// "usedtx", "cbr" and "ptime" parameters shape the configuration.
class AudioEncoderOpus : public AudioEncoder {
 public:
  static std::optional<AudioEncoderOpusConfig> SdpToConfig(const SdpAudioFormat& format);
  static AudioCodecInfo QueryAudioEncoder(const AudioEncoderOpusConfig& config);
  // Null for a configuration outside the valid ranges.
  static std::unique_ptr<AudioEncoderOpus> Create(const AudioEncoderOpusConfig& config);
  ~AudioEncoderOpus() override;

  int SampleRateHz() const override { return config_.sample_rate_hz; }
  size_t NumChannels() const override { return config_.num_channels; }
  // Packets have a fixed length, so next and maximum are equal: 2 for 20 ms.
  size_t Num10MsFramesInNextPacket() const override { return size_t(config_.frame_size_ms / 10); }
  size_t Max10MsFramesInAPacket() const override { return size_t(config_.frame_size_ms / 10); }
  int GetTargetBitrate() const override { return config_.bitrate_bps.value_or(32000); }
  void Reset() override;
  int complexity() const { return config_.complexity; }

 protected:
  EncodedInfo EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                         std::vector<uint8_t>* encoded) override;

 private:
  explicit AudioEncoderOpus(const AudioEncoderOpusConfig& config, OpusEncoder* encoder);
  // Applies config_ to encoder_; false when libopus rejects a setting.
  bool Configure();

  const AudioEncoderOpusConfig config_;
  // Owned; destroyed with this object.
  OpusEncoder* encoder_;
  // Interleaved samples waiting for a full packet; when empty, the next block sets
  // first_timestamp_.
  std::vector<int16_t> pending_;
  uint32_t first_timestamp_ = 0;
};

}  // namespace webrtc
