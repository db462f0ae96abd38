/*
 * Feeds G.722 packets to a libavcodec decoder and copies the 16 kHz mono samples out. Creation
 * opens the codec and gives up the object if any step fails; decoding then reuses one packet and
 * one frame.
 */
#include "engine/modules/audio_coding/codecs/g722/audio_decoder_g722.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>

namespace webrtc {

std::unique_ptr<AudioDecoderG722> AudioDecoderG722::Create() {
  std::unique_ptr<AudioDecoderG722> d(new AudioDecoderG722());
  // On failure the destructor runs and releases whatever Open had already allocated.
  if (!d->Open()) return nullptr;
  return d;
}

AudioDecoderG722::~AudioDecoderG722() { Close(); }

bool AudioDecoderG722::Open() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_G722);
  if (!codec) return false;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_) return false;
  ctx_->sample_rate = 16000;
  av_channel_layout_default(&ctx_->ch_layout, 1);
  if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  return frame_ && packet_;
}

// The libav free calls accept null pointers and set the pointers to null, so this also works after
// a partial Open.
void AudioDecoderG722::Close() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

// Reopening the codec discards its adaptive prediction state along with the old context.
void AudioDecoderG722::Reset() {
  Close();
  Open();
}

int AudioDecoderG722::Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
                             SpeechType* speech_type) {
  if (speech_type) *speech_type = kSpeech;
  if (!ctx_ || encoded.empty() || encoded.size() * 2 > max_samples) return -1;
  // av_new_packet does not release an earlier buffer, so the last payload has to go first.
  av_packet_unref(packet_);
  if (av_new_packet(packet_, int(encoded.size())) < 0) return -1;
  // Copied because libavcodec needs padding after the data, which the caller's span does not
  // promise.
  std::memcpy(packet_->data, encoded.data(), encoded.size());
  if (avcodec_send_packet(ctx_, packet_) < 0) return -1;
  size_t written = 0;
  while (avcodec_receive_frame(ctx_, frame_) == 0) {
    size_t n = size_t(frame_->nb_samples);
    // The copy below assumes two bytes per sample, so any other format is refused.
    if (frame_->format != AV_SAMPLE_FMT_S16 || written + n > max_samples) {
      av_frame_unref(frame_);
      return -1;
    }
    std::memcpy(decoded + written, frame_->data[0], n * 2);
    written += n;
    av_frame_unref(frame_);
  }
  return int(written);
}

}  // namespace webrtc
