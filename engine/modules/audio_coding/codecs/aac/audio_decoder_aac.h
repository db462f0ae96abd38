#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/audio_codecs/aac/audio_decoder_aac.h"
#include "engine/api/audio_codecs/audio_decoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace webrtc {

// AAC over libavcodec, at the stream's own rate and channel count. "MP4A-ADTS" payloads go to the
// decoder with their ADTS header; "MP4A-LATM" payloads are read as RFC 6416 says: with cpresent=0
// the length prefix is taken off and the AudioSpecificConfig from the SDP configures the decoder,
// with cpresent=1 the AudioMuxElement (config in band) is decoded as it is. One NetEq at a time.
class AudioDecoderAacImpl : public AudioDecoder {
 public:
  explicit AudioDecoderAacImpl(const AudioDecoderAac::Config& config);
  ~AudioDecoderAacImpl() override;
  AudioDecoderAacImpl(const AudioDecoderAacImpl&) = delete;
  AudioDecoderAacImpl& operator=(const AudioDecoderAacImpl&) = delete;

  bool ok() const { return ctx_ != nullptr; }
  int SampleRateHz() const override { return sample_rate_hz_; }
  size_t Channels() const override { return channels_; }
  int RtpTimestampRateHz() const override { return rtp_rate_hz_; }
  int Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
             SpeechType* speech_type) override;
  int PacketDuration(std::span<const uint8_t> encoded) const override;
  void Reset() override;

 private:
  bool Open();
  void Close();

  const AudioDecoderAac::Config config_;
  size_t channels_;
  int sample_rate_hz_;
  int rtp_rate_hz_;
  std::vector<uint8_t> extradata_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace webrtc
