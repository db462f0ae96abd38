/*
 * Gathers 16 kHz mono PCM into packets and encodes them with libavcodec's G.722 encoder. Samples
 * wait in a buffer until the packet length is reached, then move into a libav frame, and the bytes
 * the codec returns are appended to the caller's vector. Reset reopens the codec and drops the
 * waiting samples.
 */
#include "engine/modules/audio_coding/codecs/g722/audio_encoder_g722.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>

namespace webrtc {

std::unique_ptr<AudioEncoderG722> AudioEncoderG722::Create(int payload_type, int frame_size_ms) {
  std::unique_ptr<AudioEncoderG722> e(
      new AudioEncoderG722(payload_type, size_t(std::clamp(frame_size_ms, 10, 60) / 10)));
  if (!e->Open()) return nullptr;
  return e;
}

AudioEncoderG722::~AudioEncoderG722() { Close(); }

bool AudioEncoderG722::Open() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_G722);
  if (!codec) return false;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_) return false;
  ctx_->sample_rate = 16000;
  // An encoder has to be told its input format before it is opened; the buffered samples are
  // 16-bit.
  ctx_->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&ctx_->ch_layout, 1);
  if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  return frame_ && packet_;
}

void AudioEncoderG722::Close() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

void AudioEncoderG722::Reset() {
  Close();
  pending_.clear();
  Open();
}

AudioEncoder::EncodedInfo AudioEncoderG722::EncodeImpl(uint32_t rtp_timestamp, std::span<const int16_t> audio,
                                                       std::vector<uint8_t>* encoded) {
  EncodedInfo info;
  info.payload_type = payload_type_;
  // Tested before buffering, so samples do not pile up without a codec.
  if (!ctx_) return info;
  if (pending_.empty()) first_timestamp_ = rtp_timestamp;
  pending_.insert(pending_.end(), audio.begin(), audio.end());
  // 160 samples are 10 ms at 16 kHz; a 20 ms packet waits for 320 and becomes 160 bytes.
  if (pending_.size() < frames_per_packet_ * 160) return info;
  // One libavcodec frame per packet: G.722 has no frame structure, two samples per byte.
  av_frame_unref(frame_);
  frame_->nb_samples = int(pending_.size());
  frame_->format = AV_SAMPLE_FMT_S16;
  frame_->sample_rate = 16000;
  av_channel_layout_default(&frame_->ch_layout, 1);
  if (av_frame_get_buffer(frame_, 0) < 0) return info;
  std::memcpy(frame_->data[0], pending_.data(), pending_.size() * 2);
  // The samples now live in the frame. If sending fails they are dropped, and the next chunk
  // starts a packet with its own timestamp.
  pending_.clear();
  if (avcodec_send_frame(ctx_, frame_) < 0) return info;
  // The vector may already hold bytes, so only what is added from here is counted.
  size_t offset = encoded->size();
  while (avcodec_receive_packet(ctx_, packet_) == 0) {
    encoded->insert(encoded->end(), packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
  }
  info.encoded_bytes = encoded->size() - offset;
  // The RTP clock of G.722 runs at 8 kHz although the audio is 16 kHz.
  info.encoded_timestamp = first_timestamp_;
  return info;
}

}  // namespace webrtc
