/*
 * Decodes AAC from RTP payloads to interleaved 16-bit samples through libavcodec. The
 * configuration picks one of three input forms: ADTS frames, LATM with its configuration in the
 * stream, or LATM with the configuration given up front. The constructor prepares any such
 * configuration before opening the codec, and Decode rewraps each payload into what the opened
 * codec expects. The codec context is kept between calls, so payloads belong to one continuous
 * stream until Reset.
 */
#include "engine/modules/audio_coding/codecs/aac/audio_decoder_aac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/modules/audio_coding/codecs/aac/latm_stream_mux_config.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

// Full scale is asymmetric: 1.0 scales to 32768 and is clamped to 32767, while -1.0 maps exactly
// to -32768.
int16_t ToS16(float v) {
  float s = std::round(v * 32768.0f);
  return static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
}

}  // namespace

// Zero in the configuration means unset: one channel, and the clock rate as decoder rate. With SBR
// the RTP rate is half the output rate, 24000 for 48000. It is computed from `sample_rate_hz_`,
// which must therefore be declared earlier in the class.
AudioDecoderAacImpl::AudioDecoderAacImpl(const AudioDecoderAac::Config& config)
    : config_(config),
      channels_(config.channels ? config.channels : 1),
      sample_rate_hz_(config.decoder_rate_hz ? config.decoder_rate_hz : config.clockrate_hz),
      rtp_rate_hz_(config.sbr ? sample_rate_hz_ / 2 : sample_rate_hz_) {
  // Has to run before Open, which copies `extradata_` into the context. If parsing fails, the
  // codec is opened without it.
  if (config.use_latm && !config.cpresent && !config.config.empty()) {
    if (auto smc = LatmStreamMuxConfig::Parse(config.config)) extradata_ = smc->audio_specific_config;
  }
  if (!Open()) RTC_LOG(LS_ERROR) << "AAC decoder could not be opened";
}

AudioDecoderAacImpl::~AudioDecoderAacImpl() { Close(); }

bool AudioDecoderAacImpl::Open() {
  // The LATM decoder is needed only when the configuration travels in the stream; otherwise
  // ReadLatmPayload unwraps the frames and the plain AAC decoder takes them.
  AVCodecID id = config_.use_latm && config_.cpresent ? AV_CODEC_ID_AAC_LATM : AV_CODEC_ID_AAC;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return false;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_) return false;
  ctx_->sample_rate = sample_rate_hz_;
  av_channel_layout_default(&ctx_->ch_layout, static_cast<int>(channels_));
  if (!extradata_.empty()) {
    // libavcodec requires this buffer to come from its own allocator with zeroed padding behind
    // the data; the context then owns and frees it.
    ctx_->extradata = static_cast<uint8_t*>(av_mallocz(extradata_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx_->extradata, extradata_.data(), extradata_.size());
    ctx_->extradata_size = static_cast<int>(extradata_.size());
  }
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_ || avcodec_open2(ctx_, codec, nullptr) < 0) {
    Close();
    return false;
  }
  return true;
}

// The free functions also null the pointers, so Close copes with a partly built state and repeated
// calls, and Decode then returns -1.
void AudioDecoderAacImpl::Close() {
  if (ctx_) avcodec_free_context(&ctx_);
  if (frame_) av_frame_free(&frame_);
  if (packet_) av_packet_free(&packet_);
}

void AudioDecoderAacImpl::Reset() {
  if (ctx_) avcodec_flush_buffers(ctx_);
}

// An AAC frame is taken as 1024 samples per channel, doubled by SBR; the payload is not inspected.
int AudioDecoderAacImpl::PacketDuration(std::span<const uint8_t>) const { return config_.sbr ? 2048 : 1024; }

int AudioDecoderAacImpl::Decode(std::span<const uint8_t> encoded, int16_t* decoded, size_t max_samples,
                                SpeechType* speech_type) {
  if (!ctx_) return -1;
  std::vector<uint8_t> input;
  if (!config_.use_latm) {
    // The header is only checked, not stripped: the decoder receives the whole ADTS frame.
    if (!AdtsHeaderLength(encoded)) return -1;
    input.assign(encoded.begin(), encoded.end());
  } else if (config_.cpresent) {
    // The decoder reads AudioMuxElement(1) behind a LOAS sync word (ISO/IEC 14496-3 1.7.2).
    if (encoded.empty() || encoded.size() > 0x1FFF) return -1;
    // The sync word fills 11 bits and the length 13, hence the 0x1FFF limit. A payload of 300
    // bytes gets the prefix 56 E1 2C.
    input = {0x56, static_cast<uint8_t>(0xE0 | (encoded.size() >> 8)), static_cast<uint8_t>(encoded.size())};
    input.insert(input.end(), encoded.begin(), encoded.end());
  } else {
    auto frame = ReadLatmPayload(encoded);
    if (!frame) return -1;
    input.assign(frame->begin(), frame->end());
  }
  // The decoder may read past the end of the packet, so zeroed padding is appended but left out of
  // the packet size.
  input.resize(input.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  packet_->data = input.data();
  packet_->size = static_cast<int>(input.size() - AV_INPUT_BUFFER_PADDING_SIZE);
  int r = avcodec_send_packet(ctx_, packet_);
  // `input` is local to this call, so the reused packet must not keep pointing at it.
  packet_->data = nullptr;
  packet_->size = 0;
  if (r < 0) return -1;
  size_t written = 0;
  // A packet may produce no frame yet, in which case the result is 0 samples.
  while (avcodec_receive_frame(ctx_, frame_) == 0) {
    const int in_channels = frame_->ch_layout.nb_channels;
    const size_t n = static_cast<size_t>(frame_->nb_samples);
    if (in_channels < 1 || written + n * channels_ > max_samples ||
        (frame_->format != AV_SAMPLE_FMT_FLTP && frame_->format != AV_SAMPLE_FMT_FLT)) {
      av_frame_unref(frame_);
      return -1;
    }
    for (size_t c = 0; c < channels_; ++c) {
      // Missing channels repeat the last decoded one, so mono fills both sides of stereo; surplus
      // decoded channels are dropped.
      int src = std::min<int>(static_cast<int>(c), in_channels - 1);
      for (size_t i = 0; i < n; ++i) {
        // Planar data has one plane per channel. Interleaved data is all in plane 0: sample 3 of
        // channel 1 in stereo is at index 7.
        float v = frame_->format == AV_SAMPLE_FMT_FLTP
                      ? reinterpret_cast<const float*>(frame_->extended_data[src])[i]
                      : reinterpret_cast<const float*>(frame_->extended_data[0])[i * in_channels + src];
        decoded[written + i * channels_ + c] = ToS16(v);
      }
    }
    written += n * channels_;
    av_frame_unref(frame_);
  }
  if (speech_type) *speech_type = kSpeech;
  return static_cast<int>(written);
}

}  // namespace webrtc
