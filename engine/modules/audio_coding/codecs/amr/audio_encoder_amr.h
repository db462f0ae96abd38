#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/audio_codecs/audio_encoder.h"

namespace webrtc {

// AMR-WB at 12.65 kbit/s (mode 2), 20 ms per packet, over vo-amrwbenc. Packets are single-frame
// octet-aligned payloads: the CMR byte 0xF0 then the frame in storage format. One caller at a time.
class AudioEncoderAmrImpl : public AudioEncoder {
 public:
  static constexpr int kMode = 2;

  AudioEncoderAmrImpl(int payload_type, int num_channels = 1, int sample_rate_hz = 16000);
  ~AudioEncoderAmrImpl() override;
  AudioEncoderAmrImpl(const AudioEncoderAmrImpl&) = delete;
  AudioEncoderAmrImpl& operator=(const AudioEncoderAmrImpl&) = delete;

  int SampleRateHz() const override { return sample_rate_hz_; }
  size_t NumChannels() const override { return static_cast<size_t>(num_channels_); }
  size_t Num10MsFramesInNextPacket() const override { return 2; }
  size_t Max10MsFramesInAPacket() const override { return 2; }
  int GetTargetBitrate() const override { return sample_rate_hz_ * num_channels_ * 16; }
  void Reset() override {}  // buffered input is kept
  bool ok() const { return state_ != nullptr; }

 protected:
  EncodedInfo EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                         std::vector<uint8_t>* encoded) override;

 private:
  void* state_ = nullptr;
  const int payload_type_;
  const int num_channels_;
  const int sample_rate_hz_;
  std::vector<int16_t> input_;
  uint32_t first_timestamp_ = 0;
  const size_t full_frame_samples_;
};

}  // namespace webrtc
