/*
 * Declares a mono G.722 encoder that comes from a factory with its codec already open. Packet
 * length is kept in 10 ms units, and audio that does not yet fill a packet is held with its
 * timestamp between calls.
 */
#pragma once

#include <memory>
#include <vector>

#include "engine/api/audio_codecs/audio_encoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace webrtc {

// G.722 (16 kHz audio, 64 kbit/s, RTP clock 8000) over libavcodec's encoder. Mono.
class AudioEncoderG722 : public AudioEncoder {
 public:
  static std::unique_ptr<AudioEncoderG722> Create(int payload_type, int frame_size_ms);
  ~AudioEncoderG722() override;

  int SampleRateHz() const override { return 16000; }
  // Timestamps step at half the audio rate: 20 ms is 320 samples but 160 ticks.
  int RtpTimestampRateHz() const override { return 8000; }
  size_t NumChannels() const override { return 1; }
  size_t Num10MsFramesInNextPacket() const override { return frames_per_packet_; }
  size_t Max10MsFramesInAPacket() const override { return frames_per_packet_; }
  int GetTargetBitrate() const override { return 64000; }
  void Reset() override;

 protected:
  EncodedInfo EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                         std::vector<uint8_t>* encoded) override;

 private:
  // Private so that objects come from Create, which also supplies the clamped packet length.
  AudioEncoderG722(int payload_type, size_t frames_per_packet) : payload_type_(payload_type), frames_per_packet_(frames_per_packet) {}
  bool Open();
  void Close();

  const int payload_type_;
  const size_t frames_per_packet_;
  // Owned by this object: Open allocates the three and Close frees them.
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<int16_t> pending_;
  std::vector<uint8_t> out_;
  // Taken from the chunk that found pending_ empty.
  uint32_t first_timestamp_ = 0;
};

}  // namespace webrtc
