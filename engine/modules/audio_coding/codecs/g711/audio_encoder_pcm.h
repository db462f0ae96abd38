/*
 * Declares the G.711 encoder, whose packet length, law and channel count are fixed at
 * construction. Between calls it holds the samples of an unfinished packet and the timestamp of
 * the first of them.
 */
#pragma once

#include <vector>

#include "engine/api/audio_codecs/audio_encoder.h"

namespace webrtc {

// G.711 at 8 kHz: "PCMU" (mu-law) or "PCMA" (A-law), 10 to 60 ms per packet.
class AudioEncoderPcm : public AudioEncoder {
 public:
  enum class Law { kU, kA };
  AudioEncoderPcm(Law law, int payload_type, size_t num_channels, int frame_size_ms);

  int SampleRateHz() const override { return 8000; }
  size_t NumChannels() const override { return num_channels_; }
  size_t Num10MsFramesInNextPacket() const override { return frames_per_packet_; }
  size_t Max10MsFramesInAPacket() const override { return frames_per_packet_; }
  int GetTargetBitrate() const override { return int(64000 * num_channels_); }
  // Drops a part-filled packet; the next chunk then finds the buffer empty and sets a new
  // timestamp.
  void Reset() override { pending_.clear(); }

 protected:
  EncodedInfo EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                         std::vector<uint8_t>* encoded) override;

 private:
  const Law law_;
  const int payload_type_;
  const size_t num_channels_;
  const size_t frames_per_packet_;
  // Interleaved samples over all channels, waiting for a full packet.
  std::vector<int16_t> pending_;
  uint32_t first_timestamp_ = 0;
};

}  // namespace webrtc
